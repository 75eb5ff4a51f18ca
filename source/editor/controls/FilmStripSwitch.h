#pragma once

#include "editor/controls/LazyImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    /** A two-position switch drawn from a two-frame strip: on is the upper picture, off the lower,
        stretched over the whole button. Hover and press change nothing; a click toggles it.
    */
    class FilmStripSwitch : public juce::ToggleButton
    {
    public:
        /** The name is also the button's text, which is not drawn but serves as its accessible title. */
        explicit FilmStripSwitch (const juce::String& name);

        /** The two-frame strip; nothing is drawn while it is null. */
        juce::Image buttonImage;

        /** The same strip at twice the pixel size, drawn on high-density screens when it is set. */
        LazyImage buttonImage2x;

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripSwitch)
    };
} // namespace vexo
