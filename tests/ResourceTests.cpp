/*
 * Checks the images and fonts embedded in BinaryData against names, sizes and layouts written out
 * by hand. The picture tests share the table from pictures(), decode its entries through the image
 * cache and read pixels by frame; frames are stacked downwards, so frame k starts at row k *
 * frameHeight. The font tests load each typeface from memory and collect the characters it cannot
 * draw, and the last one shows that this collecting does report gaps.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <vector>

namespace
{
    // ---------------------------------------------------------------------------------------------
    // Look-up by name

    TEST (ResourceLookup, FindsAResourceByItsNameWithItsSize)
    {
        // Starts at a value no resource can have, so the size check passes only if the look-up
        // writes it.
        int size = -1;
        const auto* data = BinaryData::getNamedResource ("Hp_Knob_121x144_png", size);

        // Compares addresses, not contents: the look-up must hand back the embedded array itself.
        EXPECT_EQ (data, BinaryData::Hp_Knob_121x144_png);
        EXPECT_EQ (size, BinaryData::Hp_Knob_121x144_pngSize);
        EXPECT_GT (size, 0);
    }

    TEST (ResourceLookup, UnknownEmptyOrMissingNamesGiveNothing)
    {
        // The file name is not the resource name: dots become underscores.
        for (const char* name : { "Hp_Knob_121x144.png", "", "hp_knob_121x144_png", "Hp_Knob_121x144_png " })
        {
            // Set to something other than 0, so the check below proves that a failed look-up
            // clears the size instead of leaving it alone.
            int size = 123;
            EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << '"' << name << '"';
            EXPECT_EQ (size, 0) << '"' << name << '"';
        }

        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    TEST (ResourceLookup, GivesTheOriginalFileName)
    {
        // The one name with a space: spaces become underscores in the resource name.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("VU_meter_single_207x29px_png"),
            "VU meter_single_207x29px.png");
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("jd_lcd_rounded_ttf"), "jd_lcd_rounded.ttf");
        // The look-up runs one way only: an original file name is not accepted as a key.
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("VU meter_single_207x29px.png"), nullptr);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
    }

    TEST (ResourceLookup, EveryListedNameFindsItsOwnBytes)
    {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            // The two lists run in parallel: entry i of originalFilenames must belong to entry i
            // of namedResourceList.
            const auto* name = BinaryData::namedResourceList[i];
            int size = 0;
            const auto* data = BinaryData::getNamedResource (name, size);

            EXPECT_NE (data, nullptr) << name;
            EXPECT_GT (size, 0) << name;
            EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (name), BinaryData::originalFilenames[i]) << name;

            // Comparing with earlier entries only covers each pair once. The inner look-up
            // overwrites size, so the check on this resource's own size has to come before it.
            for (int j = 0; j < i; ++j)
                EXPECT_NE (data, BinaryData::getNamedResource (BinaryData::namedResourceList[j], size))
                    << name << " shares its bytes with " << BinaryData::namedResourceList[j];
        }
    }

    // ---------------------------------------------------------------------------------------------
    // Pictures: each must decode to the size and film-strip layout the controls read it in.

    struct Picture
    {
        const char* name;
        const char* data;
        int size;
        // In decoded pixels, which the name need not match: the VU meter is called 207x29 but its
        // frames are 128 wide.
        int width;
        int frameHeight;
        int frames;
        // Pictures drawn over the background must leave it visible around the control.
        bool overBackground;
        // Two frames that show different positions, so a strip of identical frames is caught.
        int firstDiffering;
        // Both are frame numbers counted from 0 and must be below frames. A single-frame picture
        // has 0 and 0, which the strip test skips.
        int secondDiffering;
    };

    const std::vector<Picture>& pictures()
    {
        using namespace BinaryData;
        static const std::vector<Picture> table{
            { "SBack_999x848_png", SBack_999x848_png, SBack_999x848_pngSize, 999, 848, 1, false, 0, 0 },
            { "PreAmp_Knob_287x276_png", PreAmp_Knob_287x276_png, PreAmp_Knob_287x276_pngSize, 287, 276, 120, true, 0, 119 },
            { "SR_Knob_266x274_png", SR_Knob_266x274_png, SR_Knob_266x274_pngSize, 266, 274, 120, true, 0, 119 },
            // Frame 64 is the minimum and 128 the maximum of the two-way knob.
            { "knob_bidirectional_png", knob_bidirectional_png, knob_bidirectional_pngSize, 64, 64, 130, true, 64, 128 },
            { "Hp_Knob_121x144_png", Hp_Knob_121x144_png, Hp_Knob_121x144_pngSize, 121, 144, 120, true, 0, 119 },
            { "VU_meter_single_207x29px_png", VU_meter_single_207x29px_png, VU_meter_single_207x29px_pngSize, 128, 29, 38, true, 0, 37 },
            { "Save_60x60_png", Save_60x60_png, Save_60x60_pngSize, 60, 60, 2, true, 0, 1 },
            { "Delete_60x60_png", Delete_60x60_png, Delete_60x60_pngSize, 60, 60, 2, true, 0, 1 },
            { "LeftPreset_60x60_png", LeftPreset_60x60_png, LeftPreset_60x60_pngSize, 60, 60, 2, true, 0, 1 },
            { "RightPreset_60x60_png", RightPreset_60x60_png, RightPreset_60x60_pngSize, 60, 60, 2, true, 0, 1 },
            { "autogain_sw_73x120_png", autogain_sw_73x120_png, autogain_sw_73x120_pngSize, 73, 120, 2, true, 0, 1 },
            { "mono_st_sw_132x201_png", mono_st_sw_132x201_png, mono_st_sw_132x201_pngSize, 132, 201, 2, true, 0, 1 },
        };
        return table;
    }

    juce::Image decode (const Picture& picture)
    {
        // The cache may return an image it decoded earlier, and copies of a juce::Image share
        // their pixels, so tests must only read it. Bytes that cannot be decoded give an invalid
        // image, hence the isValid() checks in the callers.
        return juce::ImageCache::getFromMemory (picture.data, picture.size);
    }

    // Compares frames a and b pixel by pixel and stops at the first difference. In the two-way
    // knob's strip, with frames 64 high, frame 64 starts at row 4096 and frame 128 at row 8192.
    // Both frames must lie inside the strip: pixels outside an image read as transparent, so two
    // frames beyond its end would count as equal.
    bool framesEqual (const juce::Image& strip, int frameHeight, int a, int b)
    {
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                if (strip.getPixelAt (x, a * frameHeight + y) != strip.getPixelAt (x, b * frameHeight + y))
                    return false;
        return true;
    }

    TEST (ResourcePictures, DecodeToTheirPixelSizeAndFrameLayout)
    {
        for (const auto& picture : pictures())
        {
            SCOPED_TRACE (picture.name);

            int size = 0;
            // The name and the pointer in a table row must mean the same resource, or the sizes
            // below would be checked against another picture. A failed ASSERT leaves the whole
            // test, so the pictures after it are not checked.
            ASSERT_EQ (BinaryData::getNamedResource (picture.name, size), picture.data);

            const auto image = decode (picture);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), picture.width);
            // The VU meter, for example, must be 29 * 38 = 1102 pixels high.
            EXPECT_EQ (image.getHeight(), picture.frameHeight * picture.frames);
            EXPECT_EQ (image.getHeight() % picture.frames, 0);
        }
    }

    TEST (ResourcePictures, ControlsLeaveTheBackgroundVisibleAroundThem)
    {
        for (const auto& picture : pictures())
        {
            SCOPED_TRACE (picture.name);
            const auto image = decode (picture);
            ASSERT_TRUE (image.isValid());

            const auto right = picture.width - 1;
            for (int frame = 0; frame < picture.frames; ++frame)
            {
                const auto top = frame * picture.frameHeight;
                // Last row inside the frame, hence the - 1: frame 1 of a 60-pixel strip runs from
                // row 60 to row 119.
                const auto bottom = top + picture.frameHeight - 1;

                const juce::Point<int> corners[]{ { 0, top }, { right, top }, { 0, bottom }, { right, bottom } };
                for (auto corner : corners)
                {
                    // The corners stand for the whole surround. The alpha must match exactly, so
                    // even a faint trace of colour in a corner fails.
                    const auto alpha = image.getPixelAt (corner.x, corner.y).getAlpha();

                    if (picture.overBackground)
                        EXPECT_EQ (alpha, 0) << "frame " << frame << " at " << corner.toString();
                    else
                        EXPECT_EQ (alpha, 255) << "frame " << frame << " at " << corner.toString();
                }
            }
        }
    }

    TEST (ResourcePictures, StripsShowDifferentPositions)
    {
        for (const auto& picture : pictures())
        {
            // A single frame would be compared with itself, found equal and reported as a failure.
            if (picture.frames < 2)
                continue;

            SCOPED_TRACE (picture.name);
            const auto image = decode (picture);
            ASSERT_TRUE (image.isValid());
            EXPECT_FALSE (framesEqual (image, picture.frameHeight, picture.firstDiffering, picture.secondDiffering));
        }
    }

    TEST (ResourcePictures, LowerMeterDoesNotHideTheUpperOne)
    {
        // The window places the two meters 17 design pixels apart, so their 29-pixel frames overlap
        // by 12 rows and the lower meter is painted over the upper one.
        constexpr int upperTop = 31, lowerTop = 48;
        // These repeat the meter's row in pictures() and must change together with it.
        constexpr int frameHeight = 29, frames = 38;
        constexpr int offset = lowerTop - upperTop;

        const auto image = juce::ImageCache::getFromMemory (BinaryData::VU_meter_single_207x29px_png,
            BinaryData::VU_meter_single_207x29px_pngSize);
        ASSERT_TRUE (image.isValid());

        // Gathers the rows drawn in at least one frame, because the two meters can show different
        // frames at the same moment; comparing frame by frame would miss such pairs.
        std::vector<bool> rowDrawn ((size_t) frameHeight, false);
        for (int frame = 0; frame < frames; ++frame)
            for (int row = 0; row < frameHeight; ++row)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, frame * frameHeight + row).getAlpha() > 0)
                        rowDrawn[(size_t) row] = true;

        // Row r of the lower meter lies on row r + 17 of the upper one. The loop therefore runs
        // over rows 0 to 11, which fall on rows 17 to 28; a pair fails only if both rows are
        // drawn.
        for (int row = 0; row + offset < frameHeight; ++row)
            EXPECT_FALSE (rowDrawn[(size_t) row] && rowDrawn[(size_t) (row + offset)])
                << "row " << row << " of the lower meter covers row " << row + offset << " of the upper one";
    }

    // ---------------------------------------------------------------------------------------------
    // Fonts: both must load and draw every character the window shows in them.

    /** Characters in `text` that the typeface draws with its missing-glyph shape, or with no
        shape at all (spaces excepted). */
    juce::String charactersWithoutGlyphs (juce::Typeface& typeface, const juce::String& text)
    {
        // A private-use code point that neither font maps: it gets the missing-glyph shape.
        juce::Path missing;
        typeface.getOutlineForGlyph (0xe000, missing);

        juce::String result;
        for (auto c : text)
        {
            // A new path for each character, so the previous shape cannot linger when a look-up
            // fails.
            juce::Path outline;
            const auto found = typeface.getOutlineForGlyph ((int) c, outline);
            // A space must be found and have no shape. Other characters must be found, have a
            // shape and differ from the missing-glyph shape; without that last condition a
            // placeholder box would pass as a drawn character.
            const auto drawn = c == ' ' ? found && outline.isEmpty() : found && ! outline.isEmpty() && outline != missing;

            if (! drawn)
                result << juce::String::charToString (c);
        }
        // Empty when nothing is lacking; otherwise the characters stand in text order, repeats
        // included.
        return result;
    }

    struct EmbeddedFont
    {
        const char* data;
        int size;
        const char* family;
        juce::String shown;
    };

    juce::String printableAscii()
    {
        juce::String text;
        // Stops before 0x7f, the delete control code, which leaves the 95 characters from space to
        // tilde.
        for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
            text << juce::String::charToString (c);
        return text;
    }

    TEST (ResourceFonts, LoadAndDrawTheCharactersTheWindowShows)
    {
        // juce::String expects plain char literals to be ASCII, so the accented letters go in
        // through CharPointer_UTF8.
        const std::vector<EmbeddedFont> fonts{
            // The rate read-out: a whole number of hertz followed by " Hz ".
            { BinaryData::jd_lcd_rounded_ttf, BinaryData::jd_lcd_rounded_ttfSize, "Vexo LCD", "0123456789 Hz" },
            // Preset names are typed by the user.
            { BinaryData::basic_sans_serif_7_ttf,
                BinaryData::basic_sans_serif_7_ttfSize,
                "DejaVu Sans",
                printableAscii() + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xbc\xc3\x9f\xc3\x85")) },
        };

        for (const auto& font : fonts)
        {
            SCOPED_TRACE (font.family);
            auto typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
            ASSERT_TRUE (typeface != nullptr);
            // The name comes from the font data, so this catches two fonts that were swapped.
            EXPECT_EQ (typeface->getName(), font.family);
            EXPECT_EQ (charactersWithoutGlyphs (*typeface, font.shown), juce::String());

            // Text must take room, or the read-out and the box would show nothing.
            EXPECT_GT (juce::Font (typeface).withHeight (20.0f).getStringWidthFloat (font.shown), 20.0f);
        }
    }

    TEST (ResourceFonts, MissingGlyphsAreNoticed)
    {
        // The seven- and fourteen-segment faces have no '#' and no snowman: the check above would be
        // worthless if it passed them.
        auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::jd_lcd_rounded_ttf,
            (size_t) BinaryData::jd_lcd_rounded_ttfSize);
        ASSERT_TRUE (typeface != nullptr);
        // The exact result tests both directions: '4' and '2' must be accepted, while '#' and the
        // snowman must be reported in that order.
        EXPECT_EQ (charactersWithoutGlyphs (*typeface, juce::CharPointer_UTF8 ("4#2\xe2\x98\x83")),
            juce::String (juce::CharPointer_UTF8 ("#\xe2\x98\x83")));
    }
} // namespace
