#pragma once

#include "editor/controls/FilmStrips.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    /** Draws a rotary slider as one frame of a vertical film strip, at the frame's own size at the
        top left of the slider's drawing area, from the 2x strip on high-density screens. The knob
        looks differ in their strip and in how a slider position picks a frame. Everything other
        than the knob is LookAndFeel_V4's. A plain look (the rate and filter knobs) is this class
        made from its strip.
    */
    class FilmStripKnobLook : public juce::LookAndFeel_V4
    {
    public:
        explicit FilmStripKnobLook (const FilmStrip& strip);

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
        /** The same strip at twice the pixel size, drawn on high-density screens. */
        LazyImage knobStrip2x;
        const int numFrames;

    protected:
        /** The frame to draw for a proportion from proportionOf. */
        virtual int frameFor (double proportion) const;

        int frameHeight() const { return knobStrip.getHeight() / numFrames; }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLook)
    };
} // namespace vexo
