#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    /** The look of the preset browser: the box draws only its text and arrow over the window's
        background picture, and its pop-up menu is black with light grey text in the embedded
        sans-serif face.
    */
    class PresetLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PresetLookAndFeel();
        ~PresetLookAndFeel() override;

        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

        void drawPopupMenuItem (juce::Graphics& g,
            const juce::Rectangle<int>& area,
            bool isSeparator,
            bool isActive,
            bool isHighlighted,
            bool isTicked,
            bool hasSubMenu,
            const juce::String& text,
            const juce::String& shortcutKeyText,
            const juce::Drawable* icon,
            const juce::Colour* textColour) override;

        juce::Font getComboBoxFont (juce::ComboBox& box) override;

    private:
        /** The embedded face, built once: the menu asks for it for every item it paints. */
        const juce::Font menuFont;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
    };
} // namespace vexo
