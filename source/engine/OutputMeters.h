#pragma once

#include "engine/PeakLevelDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The output meters' levels: twice the peak envelope of each output channel, followed on the
    audio thread and published once per block for the window to read at any time.
*/
class OutputMeters
{
public:
    /** Restarts both envelopes at silence for a rate. [message thread, while not processing] */
    void prepare (double sampleRate) noexcept;

    /** Follows a block of output; a mono block feeds both meters. [audio thread] */
    void update (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    /** The published levels. [any thread] */
    std::atomic<float> left{ 0.0f };
    std::atomic<float> right{ 0.0f };

private:
    std::array<PeakLevelDetector, 2> detectors;
};
