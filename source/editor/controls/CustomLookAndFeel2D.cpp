/*
 * Draws a knob whose frames run outwards from the centre, stretching the chosen one over the
 * slider's width and height.
 */
#include "CustomLookAndFeel2D.h"

#include "BinaryData.h"

#include <cmath>

CustomLookAndFeel2D::CustomLookAndFeel2D()
    : FilmStripKnobLookAndFeel (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize, 130)
{
}

void CustomLookAndFeel2D::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float, juce::Slider& slider)
{
    if (knobStrip.isNull())
        return;

    const auto frame = frameFor (proportionOf (slider));
    // The product is divided last, so a strip height that is no multiple of numFrames costs less
    // than one pixel.
    const auto sourceY = (frame * knobStrip.getHeight()) / numFrames;

    g.drawImage (knobStrip, 0, 0, width, height, 0, sourceY, knobStrip.getWidth(), frameHeight());
}

int CustomLookAndFeel2D::bidirectionalFrame (double proportion)
{
    const auto t = (int) std::ceil (juce::jlimit (0.0, 1.0, proportion) * 128.0);
    // The lower half is mirrored: p = 0 gives frame 64, p = 0.5 frame 0.
    return t >= 65 ? t : 64 - t;
}

int CustomLookAndFeel2D::frameFor (double proportion) const
{
    return bidirectionalFrame (proportion);
}
