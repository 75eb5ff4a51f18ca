#pragma once

#include "editor/controls/LazyImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    /** A push button drawn from a two-frame strip (up on top, pressed below) into the upper half of
        its bounds. It answers clicks only on the body of its key, where the picture is at least
        half opaque, so neighbours whose bounds and soft shadows overlap never take each other's
        clicks. Hovering changes nothing.
    */
    class PresetButton : public juce::Button
    {
    public:
        /** The name is also the button's text, which is not drawn but serves as its accessible title. */
        explicit PresetButton (const juce::String& name);

        /** The two-frame strip; nothing is drawn while it is null. */
        juce::Image buttonImage;

        /** The same strip at twice the pixel size, drawn on high-density screens when it is set. */
        LazyImage buttonImage2x;

        bool hitTest (int x, int y) override;

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
    };
} // namespace vexo
