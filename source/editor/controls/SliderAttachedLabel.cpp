/*
 * Keeps an editable label and a slider in step: slider changes arrive through the listener, while
 * typed text goes through the slider's own parsing and range before the result is shown.
 */
#include "SliderAttachedLabel.h"

#include "BinaryData.h"

namespace vexo
{
    SliderAttachedLabel::SliderAttachedLabel (juce::Slider& sliderToShow)
        : slider (sliderToShow)
    {
        slider.addListener (this);
        addAndMakeVisible (label);

        label.setFont (juce::Font (juce::Typeface::createSystemTypefaceFor (BinaryData::jd_lcd_rounded_ttf, (size_t) BinaryData::jd_lcd_rounded_ttfSize)).withPointHeight (78.0f));
        label.setJustificationType (juce::Justification::right);
        label.setColour (juce::Label::textColourId, juce::Colours::lightblue);
        // Editing starts on a double-click only; the last argument makes losing focus keep the
        // typed text rather than discard it.
        label.setEditable (false, true, false);
        label.onTextChange = [this]
        { applyTypedText(); };
        showSliderText();
    }

    SliderAttachedLabel::~SliderAttachedLabel()
    {
        slider.removeListener (this);
    }

    void SliderAttachedLabel::resized()
    {
        label.setBounds (getLocalBounds());
    }

    void SliderAttachedLabel::sliderValueChanged (juce::Slider*)
    {
        showSliderText();
    }

    void SliderAttachedLabel::applyTypedText()
    {
        const auto* editor = label.getCurrentTextEditor();
        const auto text = editor != nullptr ? editor->getText() : label.getText();

        // Sent synchronously, so the slider's listeners have already seen the new value when the
        // text is refreshed.
        slider.setValue (slider.getValueFromText (text), juce::sendNotificationSync);

        // Also when the value did not change (out of range, unreadable, the same): the typed text
        // never stays on show.
        showSliderText();
    }

    void SliderAttachedLabel::showSliderText()
    {
        // Silent, because a notification would run onTextChange and feed the formatted text back
        // in as typed input.
        label.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    }
} // namespace vexo
