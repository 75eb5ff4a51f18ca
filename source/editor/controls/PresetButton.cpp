/*
 * Draws one of two stacked frames into the button's upper half, and hit-tests by mapping the mouse
 * position back to a pixel of the upper frame.
 */
#include "PresetButton.h"

#include "FilmStrips.h"

namespace vexo
{
    PresetButton::PresetButton (const juce::String& name)
        : juce::Button (name)
    {
    }

    bool PresetButton::hitTest (int x, int y)
    {
        const auto drawnHeight = getHeight() / 2;

        // The size checks also protect the divisions below from a zero divisor.
        if (buttonImage.isNull() || getWidth() <= 0 || drawnHeight <= 0 || ! juce::isPositiveAndBelow (y, drawnHeight))
            return false;

        const auto frameHeight = buttonImage.getHeight() / 2;
        // Scales by multiplying first: x 30 on a 100 pixel wide button reads column 60 of a 200
        // pixel wide picture.
        const auto pixel = buttonImage.getPixelAt (x * buttonImage.getWidth() / getWidth(), y * frameHeight / drawnHeight);
        return pixel.getAlpha() >= 128;
    }

    void PresetButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
    {
        if (buttonImage.isNull())
            return;

        const auto frame = shouldDrawButtonAsDown ? 1 : 0;
        const auto frameHeight = buttonImage.getHeight() / 2;

        drawPicture (g, buttonImage, buttonImage2x, { 0, 0, getWidth(), getHeight() / 2 }, { 0, frame * frameHeight, buttonImage.getWidth(), frameHeight });
    }
} // namespace vexo
