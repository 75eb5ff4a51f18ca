#include "OutputMeters.h"

#include <cmath>

void OutputMeters::prepare (double sampleRate) noexcept
{
    for (auto& detector : detectors)
        detector.initialise ((float) sampleRate);
}

void OutputMeters::update (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    auto& leftDetector = detectors[0];
    auto& rightDetector = detectors[1];
    const auto* leftSamples = buffer.getReadPointer (0);
    const auto* rightSamples = buffer.getReadPointer (numChannels >= 2 ? 1 : 0);

    const auto n = buffer.getNumSamples();

    if (n == 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        leftDetector.update (std::abs (leftSamples[i] + leftSamples[i]));
        rightDetector.update (std::abs (rightSamples[i] + rightSamples[i]));
    }

    // The window reads these at most every 33 ms and sees a block's last value in practice, so
    // publishing once per block shows the same thing without a fenced store per sample.
    left.store (leftDetector.getEnvelope());
    right.store (rightDetector.getEnvelope());
}
