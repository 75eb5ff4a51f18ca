#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a slider's value text in the LCD face and lets the user type a new value after a
    double-click. The text always ends up as the slider's own, so a typed value comes back
    clamped and formatted. [message thread]
*/
class SliderAttachedLabel : public juce::Component, private juce::Slider::Listener
{
public:
    /** The slider must outlive the label. The label stays empty until the slider's value next
        changes (in the editor, when the parameter attachment sets it).
    */
    explicit SliderAttachedLabel (juce::Slider& sliderToShow);
    ~SliderAttachedLabel() override;

    void resized() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void applyTypedText();
    void showSliderText();

    juce::Slider& slider;
    juce::Label label;
    juce::Font font{ 14.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachedLabel)
};
