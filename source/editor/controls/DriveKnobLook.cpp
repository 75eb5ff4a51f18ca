/*
 * Replaces the base class's linear frame rule with one bent by the drive parameter's skew; drawing
 * itself is inherited.
 */
#include "DriveKnobLook.h"

#include "state/ParameterTable.h"

#include <cmath>

namespace vexo
{
    DriveKnobLook::DriveKnobLook()
        : FilmStripKnobLook (filmStrips::driveKnob)
    {
    }

    int DriveKnobLook::skewedFrame (double proportion)
    {
        const auto skewed = std::pow ((float) juce::jlimit (0.0, 1.0, proportion), vexo::parameters::drive.skew);
        // The factor is the last frame's index, so p = 1 lands on frame 119.
        return (int) std::ceil (skewed * 119.0f);
    }

    int DriveKnobLook::frameFor (double proportion) const
    {
        return skewedFrame (proportion);
    }
} // namespace vexo
