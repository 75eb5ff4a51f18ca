#include "PresetButton.h"

namespace vexo
{
    PresetButton::PresetButton (const juce::String& name)
        : juce::Button (name)
    {
    }

    void PresetButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
    {
        if (buttonImage.isNull())
            return;

        const auto frame = shouldDrawButtonAsDown ? 1 : 0;
        const auto frameHeight = buttonImage.getHeight() / 2;

        g.drawImage (buttonImage, 0, 0, getWidth(), getHeight() / 2, 0, frame * frameHeight, buttonImage.getWidth(), frameHeight);
    }
} // namespace vexo
