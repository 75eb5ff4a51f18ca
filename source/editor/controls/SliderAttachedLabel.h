#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    /** Shows a slider's value text in the LCD face and lets the user type a new value after a
        double-click. The text always ends up as the slider's own, so a typed value comes back
        clamped and formatted. [message thread]
    */
    class SliderAttachedLabel : public juce::Component, private juce::Slider::Listener
    {
    public:
        /** The slider must outlive the label, which shows the slider's text at once. */
        explicit SliderAttachedLabel (juce::Slider& sliderToShow);
        ~SliderAttachedLabel() override;

        void resized() override;

        /** Shows the slider's text for its present value. Call after anything that changes how the
            slider writes its value (range, text function) without changing the value itself.
        */
        void showSliderText();

    private:
        void sliderValueChanged (juce::Slider*) override;
        void applyTypedText();

        juce::Slider& slider;
        juce::Label label;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachedLabel)
    };
} // namespace vexo
