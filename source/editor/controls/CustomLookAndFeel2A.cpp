/*
 * Bends the slider's linear proportion by the drive parameter's skew before choosing one of the
 * strip's 120 frames.
 */
#include "CustomLookAndFeel2A.h"

#include "BinaryData.h"
#include "engine/ParameterTable.h"

#include <cmath>

CustomLookAndFeel2A::CustomLookAndFeel2A()
    : FilmStripKnobLookAndFeel (BinaryData::PreAmp_Knob_287x276_png, BinaryData::PreAmp_Knob_287x276_pngSize, 120)
{
}

int CustomLookAndFeel2A::skewedFrame (double proportion)
{
    const auto skewed = std::pow ((float) juce::jlimit (0.0, 1.0, proportion), vexo::parameters::drive.skew);
    // p = 1 gives 119, the last frame, whatever the skew.
    return (int) std::ceil (skewed * 119.0f);
}

int CustomLookAndFeel2A::frameFor (double proportion) const
{
    return skewedFrame (proportion);
}
