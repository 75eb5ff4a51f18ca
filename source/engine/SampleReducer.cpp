/*
 * Sets the two rates that drive the per-sample hold cycle and derives the anti-alias cut-off from
 * the reduced one.
 */
#include "SampleReducer.h"

#include <juce_core/juce_core.h>

namespace vexo
{
    void SampleReducer::setSourceRate (double sampleRate) noexcept
    {
        sourceRate = sampleRate;
        sourcePeriod = 1.0 / sampleRate;
    }

    void SampleReducer::setTargetRate (double rate) noexcept
    {
        const auto wholeRate = (double) juce::roundToInt (std::max (1.0, rate));

        // A change within the same whole hertz leaves the held sample and cycle position alone.
        if (wholeRate != targetRate)
        {
            targetRate = wholeRate;
            sampleCounter = 0;
            heldIndex = 0;
            heldSample = 0.0f;
        }
    }

    float SampleReducer::antiAliasCutoff (double reducedRate) noexcept
    {
        // Integer division: 2000.4 rounds to 2000 and gives 666.
        return (float) (juce::roundToInt (reducedRate) / 3);
    }
} // namespace vexo
