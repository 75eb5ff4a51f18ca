#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace vexo
{
    /** The dry path's delay beyond the two samples of a model at the host's rate: a whole number of
        samples per channel, a block at a time, up to a length sized in prepare. It remembers the
        input whatever the delay, so a change of delay (a model at another rate starting to play)
        picks up the same stream with no gap. */
    class DryDelay
    {
    public:
        /** [message thread, while not processing] */
        void prepare (int longestDelaySamples, int numChannels)
        {
            mask = juce::nextPowerOfTwo (juce::jmax (0, longestDelaySamples) + 1) - 1;
            rings.assign ((size_t) juce::jmax (1, numChannels), std::vector<float> ((size_t) mask + 1, 0.0f));
            writeIndex = 0;
        }

        int getLongestDelay() const noexcept { return mask; }

        /** Delays the first channels of `buffer` by `delaySamples` (0: passes them as they are) in
            place. [audio thread] */
        void process (juce::AudioBuffer<float>& buffer, int numSamples, int delaySamples) noexcept
        {
            const auto channels = juce::jmin (buffer.getNumChannels(), (int) rings.size());
            const auto delay = juce::jlimit (0, mask, delaySamples);

            for (int c = 0; c < channels; ++c)
            {
                auto* ring = rings[(size_t) c].data();
                auto* samples = buffer.getWritePointer (c);
                auto index = writeIndex;

                for (int i = 0; i < numSamples; ++i)
                {
                    ring[index] = samples[i];
                    samples[i] = ring[(index - delay) & mask];
                    index = (index + 1) & mask;
                }
            }

            writeIndex = (writeIndex + numSamples) & mask;
        }

    private:
        std::vector<std::vector<float>> rings;
        int mask = 0;
        int writeIndex = 0;
    };
} // namespace vexo
