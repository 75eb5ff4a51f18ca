/*
 * Turns a slider's value into a proportion, the proportion into a frame through the virtual
 * frameFor, and draws that frame with drawPicture. Subclasses can replace the frame rule alone.
 */
#include "FilmStripKnobLook.h"

#include <cmath>

namespace vexo
{
    FilmStripKnobLook::FilmStripKnobLook (const FilmStrip& strip)
        : knobStrip (strip.image())
        , knobStrip2x (strip.image2x())
        , numFrames (strip.numFrames)
    {
        jassert (numFrames >= 1);
    }

    void FilmStripKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
    {
        if (knobStrip.isNull())
            return;

        const auto frame = frameFor (proportionOf (slider));
        const auto height = frameHeight();

        // The slider's width and height are ignored, so the frame is not stretched to fit them.
        drawPicture (g, knobStrip, knobStrip2x, { x, y, knobStrip.getWidth(), height }, { 0, frame * height, knobStrip.getWidth(), height });
    }

    double FilmStripKnobLook::proportionOf (const juce::Slider& slider)
    {
        const auto range = slider.getRange();
        return juce::jlimit (0.0, 1.0, (slider.getValue() - range.getStart()) / range.getLength());
    }

    int FilmStripKnobLook::linearFrame (double proportion, int frames)
    {
        // With 120 frames, p = 0.5 gives 59.5 and so frame 60; the clamp keeps the index within 0
        // to 119.
        return (int) std::ceil (juce::jlimit (0.0, 1.0, proportion) * (double) (frames - 1));
    }

    int FilmStripKnobLook::frameFor (double proportion) const
    {
        return linearFrame (proportion, numFrames);
    }
} // namespace vexo
