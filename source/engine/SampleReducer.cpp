#include "SampleReducer.h"

#include <juce_core/juce_core.h>

void SampleReducer::setSourceRate (double sampleRate) noexcept
{
    sourceRate = sampleRate;
    sourcePeriod = 1.0 / sampleRate;
}

void SampleReducer::setTargetRate (double rate) noexcept
{
    const auto wholeRate = (double) juce::roundToInt (std::max (1.0, rate));

    if (wholeRate != targetRate)
    {
        targetRate = wholeRate;
        sampleCounter = 0;
        heldIndex = 0;
        heldSample = 0.0f;
    }
}

float SampleReducer::processSample (float x) noexcept
{
    if (targetRate == sourceRate)
        return x;

    const auto time = (float) ((double) sampleCounter * sourcePeriod);
    const auto index = (int32_t) (targetRate * (double) time);

    // Index 0 wraps to the largest unsigned value, so the whole first period passes through.
    if ((uint32_t) index - 1u >= (uint32_t) heldIndex)
    {
        heldSample = x;
        heldIndex = index;
    }

    if (++sampleCounter > (uint32_t) sourceRate)
    {
        sampleCounter = 0;
        heldIndex = 0;
    }

    return heldSample;
}

double SampleReducer::reducedRate (double hostRate, double minimumRate, float amount) noexcept
{
    return std::min (hostRate, (hostRate - minimumRate) * (double) amount + minimumRate);
}

float SampleReducer::antiAliasCutoff (double reducedRate) noexcept
{
    return (float) (juce::roundToInt (reducedRate) / 3);
}
