/*
 * Paints a toggle button by choosing one half of its strip from the toggle state.
 */
#include "FilmStripSwitch.h"

#include "FilmStrips.h"

namespace vexo
{
    FilmStripSwitch::FilmStripSwitch (const juce::String& name)
        : juce::ToggleButton (name)
    {
    }

    void FilmStripSwitch::paintButton (juce::Graphics& g, bool, bool)
    {
        if (buttonImage.isNull())
            return;

        const auto frame = getToggleState() ? 0 : 1;
        // Both frames have equal height, so in a strip 240 pixels tall the off picture starts at
        // 120.
        const auto frameHeight = buttonImage.getHeight() / 2;

        drawPicture (g, buttonImage, buttonImage2x, getLocalBounds(), { 0, frame * frameHeight, buttonImage.getWidth(), frameHeight });
    }
} // namespace vexo
