#pragma once

#include "engine/Resampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace vexo
{
    /** Runs the machine models at the rate they were trained at inside a chain that runs at the
        host's rate: the model's input is resampled to its rate and its output back to the host's.

        A model run at another rate than its own is another filter (at half its rate it would
        muffle everything above a few kHz), so a host rate without a model of its own takes this
        round trip. Its delay is a whole number of host samples, made so by placing the return
        conversion's positions: the model's own latency of `modelLatency` samples at its rate is
        taken back exactly, and its filters' sub-sample offset to the nearest host sample.
        Sized in prepare; process neither allocates nor locks.
    */
    class ModelRateConverter
    {
    public:
        /** The machine's converter latency every model document follows, in samples at its rate. */
        static constexpr int modelLatency = 2;

        /** Sets up the round trip from `hostRate` to `modelRate` and back, or none when the two
            agree (or the ratio is too awkward to convert, when the model runs at the host's rate).
            `modelLagSamples` is how late the model's filters put its output against its input at
            its own rate. [message thread, while not processing] */
        void prepare (double hostRate, double modelRate, double modelLagSamples, int maximumBlockSize, int numChannels);

        bool isActive() const noexcept { return active; }

        /** The host samples by which the processed path lands after the input; 0 when inactive. */
        int getLatencySamples() const noexcept { return latency; }

        /** Converts the first channels of `buffer` to the model's rate, runs `runModels` on a
            buffer of that rate in place, and converts the result back into `buffer`, which then
            holds the processed path `getLatencySamples()` late. [audio thread] */
        template <typename RunModels>
        void process (juce::AudioBuffer<float>& buffer, RunModels&& runModels) noexcept
        {
            const auto n = buffer.getNumSamples();
            const auto channels = juce::jmin (buffer.getNumChannels(), modelRateBuffer.getNumChannels());

            for (int c = 0; c < channels; ++c)
                toModel[(size_t) c].push (buffer.getReadPointer (c), n);

            const auto m = toModel[0].available();

            for (int c = 0; c < channels; ++c)
                toModel[(size_t) c].pull (modelRateBuffer.getWritePointer (c), m);

            juce::AudioBuffer<float> atModelRate (modelRateBuffer.getArrayOfWritePointers(), channels, m);
            runModels (atModelRate);

            for (int c = 0; c < channels; ++c)
            {
                fromModel[(size_t) c].push (modelRateBuffer.getReadPointer (c), m);
                fromModel[(size_t) c].pull (buffer.getWritePointer (c), n);
            }
        }

    private:
        std::array<Resampler, 2> toModel, fromModel;
        juce::AudioBuffer<float> modelRateBuffer;
        int latency = 0;
        bool active = false;
    };
} // namespace vexo
