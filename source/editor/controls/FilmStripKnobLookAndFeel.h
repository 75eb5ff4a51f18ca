#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws a rotary slider as one frame of a vertical film strip, at the frame's own size at the
    top left of the slider's drawing area. The knob looks differ in their strip and in how a
    slider position picks a frame. Everything other than the knob is LookAndFeel_V4's.
*/
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The strip is decoded once through the image cache and shared with other users of it. */
    FilmStripKnobLookAndFeel (const void* stripData, int stripSize, int numFrames);

    void drawRotarySlider (juce::Graphics& g,
        int x,
        int y,
        int width,
        int height,
        float sliderPosProportional,
        float rotaryStartAngle,
        float rotaryEndAngle,
        juce::Slider& slider) override;

    /** Where the slider's value sits between its range's ends, 0 to 1. Linear: the range's skew
        is left to each look's frame rule.
    */
    static double proportionOf (const juce::Slider& slider);

    /** ceil (p × (numFrames - 1)): only the minimum shows the first frame. */
    static int linearFrame (double proportion, int numFrames);

    const juce::Image knobStrip;
    const int numFrames;

protected:
    /** The frame to draw for a proportion from proportionOf. */
    virtual int frameFor (double proportion) const;

    int frameHeight() const { return knobStrip.getHeight() / numFrames; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLookAndFeel)
};
