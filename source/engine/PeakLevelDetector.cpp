#include "PeakLevelDetector.h"

#include <cmath>

void PeakLevelDetector::initialise (float sampleRateToUse) noexcept
{
    sampleRate = sampleRateToUse;
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    releaseDecay = std::exp (-1.0f / (releaseSeconds * sampleRate));
    releaseCoefficient = 1.0f - releaseDecay;
}
