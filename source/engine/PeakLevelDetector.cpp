/*
 * Clears the envelope and turns the fixed release time into per-sample coefficients for the given
 * rate.
 */
#include "PeakLevelDetector.h"

#include <cmath>

namespace vexo
{
    void PeakLevelDetector::initialise (float sampleRateToUse) noexcept
    {
        envelope = 0.0f;
        attackCoefficient = 1.0f;
        // Multiplied over releaseSeconds' worth of samples, this factor comes to 1/e, about 0.37,
        // at any rate.
        releaseDecay = std::exp (-1.0f / (releaseSeconds * sampleRateToUse));
        releaseCoefficient = 1.0f - releaseDecay;
    }
} // namespace vexo
