/*
 * Checks that each film strip's double-density picture matches its normal one, and that controls
 * draw from the right one of the two. The first two tests walk everyStrip and compare the
 * pictures, by size and then by the content of chosen frames. The last test puts real controls
 * into a known state, takes snapshots at scale 1 and 2, and compares them with the frame cut from
 * the matching picture. frameOf cuts both pictures with the same index and frame count, so these
 * checks rely on both holding the same number of equally high frames.
 */
#include "ImageComparison.h"
#include "editor/controls/BidirectionalKnobLook.h"
#include "editor/controls/DriveKnobLook.h"
#include "editor/controls/FilmStripKnobLook.h"
#include "editor/controls/FilmStripSwitch.h"
#include "editor/controls/FilmStrips.h"
#include "editor/controls/LevelMeter.h"
#include "editor/controls/PresetButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vexo;

using namespace vexo::test;

namespace
{
    struct NamedStrip
    {
        const char* name;
        // A reference, not a copy: the strip has to outlive the table entry.
        const FilmStrip& strip;
        // Two frames that show clearly different positions, so a 2x strip whose frames are in
        // another order or shifted is caught.
        int firstDiffering;
        int secondDiffering;
    };

    const NamedStrip everyStrip[] = {
        { "background", filmStrips::background, 0, 0 },
        { "driveKnob", filmStrips::driveKnob, 0, 119 },
        { "reductionKnob", filmStrips::reductionKnob, 0, 119 },
        { "filterKnob", filmStrips::filterKnob, 0, 119 },
        // Frame 64 is the minimum and 128 the maximum of the two-way knob.
        { "bidirectionalKnob", filmStrips::bidirectionalKnob, 64, 128 },
        { "meter", filmStrips::meter, 0, 37 },
        { "autoGainSwitch", filmStrips::autoGainSwitch, 0, 1 },
        { "stereoSwitch", filmStrips::stereoSwitch, 0, 1 },
        { "saveButton", filmStrips::saveButton, 0, 1 },
        { "deleteButton", filmStrips::deleteButton, 0, 1 },
        { "previousButton", filmStrips::previousButton, 0, 1 },
        { "nextButton", filmStrips::nextButton, 0, 1 },
    };

    // Decodes the 2x data directly, without going through image2x(), which the controls below are
    // given. The expected picture therefore does not depend on that call.
    juce::Image decoded2x (const FilmStrip& strip)
    {
        return juce::ImageCache::getFromMemory (strip.data2x, strip.size2x);
    }

    /** A component as a screen with `scale` physical pixels per logical pixel shows it. */
    juce::Image snapshotAtScale (juce::Component& component, float scale)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    }
} // namespace

//==============================================================================
// The pictures

TEST (DoubleDensityPictures, HaveTwiceTheSizeAndTheFrameCountOfTheTable)
{
    for (const auto& entry : everyStrip)
    {
        SCOPED_TRACE (entry.name);
        const auto normal = entry.strip.image();
        const auto doubled = decoded2x (entry.strip);
        ASSERT_TRUE (normal.isValid());
        ASSERT_TRUE (doubled.isValid());

        EXPECT_EQ (doubled.getWidth(), 2 * normal.getWidth());
        EXPECT_EQ (doubled.getHeight(), 2 * normal.getHeight());
        // frameOf divides the height by the frame count in whole numbers. With a remainder, each
        // frame would start slightly too early and the error would grow down the strip.
        EXPECT_EQ (normal.getHeight() % entry.strip.numFrames, 0) << "frames of equal height";
    }
}

TEST (DoubleDensityPictures, ShowTheSameDrawingFrameByFrame)
{
    for (const auto& entry : everyStrip)
    {
        const auto normal = entry.strip.image();
        const auto doubled = decoded2x (entry.strip);
        const auto n = entry.strip.numFrames;

        // The middle frame is added to the two chosen ones, so a shift that leaves both ends of
        // the strip right can still show up.
        for (const auto frame : { entry.firstDiffering, n / 2, entry.secondDiffering })
        {
            SCOPED_TRACE (juce::String (entry.name) + " frame " + juce::String (frame));
            const auto own = frameOf (normal, frame, n);
            // The 2x frame is reduced to the 1x size because compareImages only compares images
            // with equal bounds.
            const auto shrunk = frameOf (doubled, frame, n).rescaled (own.getWidth(), own.getHeight(), juce::Graphics::highResamplingQuality);

            // Shrunk with the framework's filter rather than drawn at 1x, edges differ a little.
            const auto toOwn = compareImages (own, shrunk, 255);
            ASSERT_TRUE (toOwn.sameSize);
            EXPECT_LT (toOwn.meanChannelDelta, 6.0) << toOwn.describe();

            // Closeness alone proves little when all frames look much alike, so the shrunk frame
            // must also be clearly further from the other chosen frame. This is skipped for the
            // middle frame, which has no counterpart, and for the background, whose two entries
            // are the same frame.
            if (frame != n / 2 && entry.firstDiffering != entry.secondDiffering)
            {
                const auto otherFrame = frame == entry.firstDiffering ? entry.secondDiffering : entry.firstDiffering;
                const auto toOther = compareImages (frameOf (normal, otherFrame, n), shrunk, 255);
                // At least twice as close to its own frame: a mean difference of 3.0 to its own
                // needs more than 6.0 to the other.
                EXPECT_LT (toOwn.meanChannelDelta * 2.0, toOther.meanChannelDelta) << "against frame " << otherFrame << ": " << toOther.describe();
            }
        }
    }
}

//==============================================================================
// What each control draws at scale 1 and on a 200 % screen

TEST (HighDensityControls, EachControlDrawsItsFrameFromThePictureForTheScreensDensity)
{
    /** A control showing one chosen frame; its look and its level, where it has them, outlive it. */
    struct Shown
    {
        // Members are destroyed in reverse order, so control goes first, while the look and the
        // level it points to still exist. Moving control up would break that.
        std::unique_ptr<std::atomic<float>> level;
        std::unique_ptr<juce::LookAndFeel> look;
        std::unique_ptr<juce::Component> control;
    };

    struct Case
    {
        const char* control;
        const FilmStrip& strip;
        int frame;
        // Called once per case when its turn comes, so a control exists only while it is being
        // checked.
        std::function<Shown()> show;
        // Preset keys draw into the upper half of their bounds only.
        bool upperHalfOnly = false;
    };

    // Makes a rotary slider at the given proportion of its travel, drawn by the given look. The
    // size has to equal one 1x frame, or the pixel comparison fails on size alone.
    const auto knob = [] (std::unique_ptr<FilmStripKnobLook> look, double proportion, int width, int height)
    {
        Shown shown;
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider->setLookAndFeel (look.get());
        // A range that does not start at 0 or end at 1 tells value and proportion apart: 0.75
        // becomes 10 + 20 * 0.75 = 25, and the look must still draw the frame for three quarters.
        slider->setRange (10.0, 30.0, 0.0);
        slider->setValue (10.0 + 20.0 * proportion);
        slider->setSize (width, height);
        // The slider holds only a pointer to the look. Moving the unique_ptr leaves the look at
        // the same address, so that pointer stays valid.
        shown.look = std::move (look);
        shown.control = std::move (slider);
        return shown;
    };

    // The frame numbers are written out, not computed, so they also pin how each control turns its
    // state into a frame. The trim knob at 0.25 must show frame 32, a quarter of its maximum frame
    // 128, while the drive knob at half travel must show 97, not a frame near the middle of 119.
    const Case cases[] = {
        { "drive knob", filmStrips::driveKnob, 97, [&]
            { return knob (std::make_unique<DriveKnobLook>(), 0.5, 287, 276); } },
        { "rate knob", filmStrips::reductionKnob, 60, [&]
            { return knob (std::make_unique<FilmStripKnobLook> (filmStrips::reductionKnob), 0.5, 266, 274); } },
        { "filter knob", filmStrips::filterKnob, 90, [&]
            { return knob (std::make_unique<FilmStripKnobLook> (filmStrips::filterKnob), 0.75, 121, 144); } },
        { "trim knob", filmStrips::bidirectionalKnob, 32, [&]
            { return knob (std::make_unique<BidirectionalKnobLook>(), 0.25, 64, 64); } },
        { "meter", filmStrips::meter, 13, []
            {
                Shown shown;
                shown.level = std::make_unique<std::atomic<float>> (0.358f);
                // The meter gets a raw pointer to the level, which Shown therefore has to keep.
                auto meter = std::make_unique<LevelMeter> (shown.level.get());
                meter->setFilmstrip (filmStrips::meter.image(), (size_t) filmStrips::meter.numFrames, filmStrips::meter.image2x());
                meter->setSize (128, 29);
                shown.control = std::move (meter);
                return shown;
            } },
        { "switch", filmStrips::autoGainSwitch, 0, []
            {
                Shown shown;
                auto toggle = std::make_unique<FilmStripSwitch> ("autoGainButton");
                toggle->buttonImage = filmStrips::autoGainSwitch.image();
                toggle->buttonImage2x = filmStrips::autoGainSwitch.image2x();
                toggle->setToggleState (true, juce::dontSendNotification);
                toggle->setSize (73, 120);
                shown.control = std::move (toggle);
                return shown;
            } },
        { "preset key", filmStrips::deleteButton, 1, []
            {
                Shown shown;
                auto key = std::make_unique<PresetButton> ("Delete Button");
                key->buttonImage = filmStrips::deleteButton.image();
                key->buttonImage2x = filmStrips::deleteButton.image2x();
                // Puts the key in its pressed state without a mouse event; frame 1 is the one
                // expected for it.
                key->setState (juce::Button::buttonDown);
                key->setSize (60, 120);
                shown.control = std::move (key);
                return shown;
            },
            true },
    };

    for (const auto& c : cases)
    {
        auto shown = c.show();

        // The same control is drawn at both scales, so it has to choose its picture at each paint
        // and not once when it is made.
        for (const auto scale : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.control) + " at scale " + juce::String (scale));
            const auto picture = scale == 1 ? c.strip.image() : decoded2x (c.strip);
            const auto expected = frameOf (picture, c.frame, c.strip.numFrames);

            auto shot = snapshotAtScale (*shown.control, (float) scale);

            if (c.upperHalfOnly)
                shot = shot.getClippedImage ({ 0, 0, shot.getWidth(), shot.getHeight() / 2 });

            // Pixel for pixel: on a 200 % screen every screen pixel is one pixel of the 2x picture.
            const auto difference = compareImages (expected, shot, 0);
            // within (0) also fails when the sizes differ, so a control of the wrong size cannot
            // pass.
            EXPECT_TRUE (difference.within (0)) << difference.describe();
        }
    }
}
