#pragma once

#include "FilmStripKnobLook.h"

namespace vexo
{
    /** The trim and mix knobs, which turn both ways from their centre. Their strip holds the centre
        in frame 0, positions below the centre in frames 1 to 64 (64 = minimum) and positions above
        it in frames 65 to 128 (128 = maximum). The frame is stretched over the whole knob.
    */
    class BidirectionalKnobLook : public FilmStripKnobLook
    {
    public:
        BidirectionalKnobLook();

        void drawRotarySlider (juce::Graphics& g,
            int x,
            int y,
            int width,
            int height,
            float sliderPosProportional,
            float rotaryStartAngle,
            float rotaryEndAngle,
            juce::Slider& slider) override;

        /** t = ceil (p × 128); t from 65 up is itself, anything lower counts down from 64. */
        static int bidirectionalFrame (double proportion);

    protected:
        int frameFor (double proportion) const override;
    };
} // namespace vexo
