/*
 * Picks a frame by how far and which way the value lies from the centre, then stretches it over
 * the slider through drawPicture.
 */
#include "BidirectionalKnobLook.h"

#include <cmath>

namespace vexo
{
    BidirectionalKnobLook::BidirectionalKnobLook()
        : FilmStripKnobLook (filmStrips::bidirectionalKnob)
    {
    }

    void BidirectionalKnobLook::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float, juce::Slider& slider)
    {
        if (knobStrip.isNull())
            return;

        const auto frame = frameFor (proportionOf (slider));
        // Multiplying before dividing keeps rounding below one pixel when the strip's height is no
        // multiple of numFrames.
        const auto sourceY = (frame * knobStrip.getHeight()) / numFrames;

        drawPicture (g, knobStrip, knobStrip2x, { 0, 0, width, height }, { 0, sourceY, knobStrip.getWidth(), frameHeight() });
    }

    int BidirectionalKnobLook::bidirectionalFrame (double proportion)
    {
        const auto t = (int) std::ceil (juce::jlimit (0.0, 1.0, proportion) * 128.0);
        // p = 0.125 gives t = 16 and frame 48, p = 0.5 gives frame 0 and p = 0.75 gives frame 96.
        return t >= 65 ? t : 64 - t;
    }

    int BidirectionalKnobLook::frameFor (double proportion) const
    {
        return bidirectionalFrame (proportion);
    }
} // namespace vexo
