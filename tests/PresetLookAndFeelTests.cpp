/*
 * Calls the look and feel's methods directly, with no window on screen. The drawing tests start
 * from a transparent image, draw inside a block and then judge the result by single pixels; the
 * last test reads colours and the font instead of drawing.
 */
#include "editor/presets/PresetLookAndFeel.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace
{
    juce::Image blankImage()
    {
        // The final `true` clears the image, so a pixel that nothing has drawn on reads as
        // transparent.
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        return image;
    }
} // namespace

TEST (PresetLookAndFeel, MenuBackgroundIsOpaqueBlackToTheCorners)
{
    PresetLookAndFeel lookAndFeel;
    auto image = blankImage();

    {
        // The Graphics object ends with this block, so its drawing is finished before pixels are
        // read.
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
    }

    // Edge pixels may carry the renderer's anti-aliasing, a shade short of opaque.
    for (const auto& [x, y] : { std::pair (0, 0), std::pair (119, 29), std::pair (60, 15) })
    {
        const auto pixel = image.getPixelAt (x, y);
        // The mask drops the alpha byte: 0xF0000000 counts as black here, and its alpha of 0xF0
        // just passes the next check.
        EXPECT_EQ (pixel.getARGB() & 0xFFFFFFu, 0u) << x << ", " << y;
        EXPECT_GE (pixel.getAlpha(), 0xF0) << x << ", " << y;
    }
}

TEST (PresetLookAndFeel, OnlyAnActiveHighlightedItemFillsItsArea)
{
    struct Case
    {
        bool active, highlighted;
        bool filled;
    };

    const Case cases[]{ { true, true, true }, { true, false, false }, { false, true, false } };

    PresetLookAndFeel lookAndFeel;
    const auto highlight = juce::Colour (0xFF204080);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, highlight);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("active ") + (c.active ? "yes" : "no") + ", highlighted " + (c.highlighted ? "yes" : "no"));
        auto image = blankImage();

        {
            juce::Graphics g (image);
            lookAndFeel.drawPopupMenuItem (g, image.getBounds(), false, c.active, c.highlighted, false, false, "Preset", {}, nullptr, nullptr);
        }

        // A point in the right margin, away from text and arrow.
        const auto pixel = image.getPixelAt (110, 15);
        // Together the two checks leave no middle way: the point has the exact highlight colour or
        // was not painted.
        EXPECT_EQ (pixel == highlight, c.filled);
        EXPECT_EQ (pixel.isTransparent(), ! c.filled);
    }
}

TEST (PresetLookAndFeel, BoxIsTransparentAndTextUsesTheEmbeddedFaceAtTwentyPixels)
{
    PresetLookAndFeel lookAndFeel;
    juce::ComboBox box;

    EXPECT_TRUE (lookAndFeel.findColour (juce::ComboBox::backgroundColourId).isTransparent());
    EXPECT_TRUE (lookAndFeel.findColour (juce::ComboBox::outlineColourId).isTransparent());

    const auto font = lookAndFeel.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    EXPECT_NE (font.getTypefacePtr(), juce::Font (20.0f).getTypefacePtr());
}
