#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vexo
{
    /** The dry path's delay when the processed path takes longer than two samples (a model run at
        its own rate through a resampler): a whole number of samples per channel, a block at a time.
        Sized in prepare. */
    class DryDelay
    {
    public:
        /** [message thread, while not processing] */
        void prepare (int delaySamples, int numChannels)
        {
            delay = juce::jmax (0, delaySamples);
            mask = juce::nextPowerOfTwo (delay + 1) - 1;
            rings.assign ((size_t) juce::jmax (1, numChannels), std::vector<float> ((size_t) mask + 1, 0.0f));
            writeIndex = 0;
        }

        /** Delays the first channels of `buffer` in place. [audio thread] */
        void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
        {
            const auto channels = juce::jmin (buffer.getNumChannels(), (int) rings.size());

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
        int delay = 0;
        int mask = 0;
        int writeIndex = 0;
    };
} // namespace vexo
