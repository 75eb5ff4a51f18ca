#pragma once

#include <algorithm>
#include <cstdint>

namespace vexo
{
    /** Sample-and-hold rate reducer for one channel.

        Every sample is replaced by the one taken at the start of the current period of a lower,
        whole-number target rate. The period boundaries come from a one-second sample counter whose
        time is rounded to single precision; that rounding shapes the hold pattern and is kept.
    */
    class SampleReducer
    {
    public:
        /** [message thread, while not processing] */
        void setSourceRate (double sampleRate) noexcept;

        /** [audio thread] Rounds the rate to whole hertz; a new target restarts the hold cycle. */
        void setTargetRate (double rate) noexcept;

        /** [audio thread] Inline: the chain calls it for every sample. */
        float processSample (float x) noexcept
        {
            if (targetRate == sourceRate)
                return x;

            if (startsPeriod())
                heldSample = x;

            return heldSample;
        }

        /** [audio thread] What `numSamples` calls of processSample (0.0f) do, for a reducer that
            holds a zero: it goes on holding it, and its hold cycle moves on exactly as far. */
        void advanceThroughSilence (int numSamples) noexcept
        {
            if (targetRate != sourceRate)
                for (int i = 0; i < numSamples; ++i)
                    startsPeriod();
        }

        /** [audio thread] Whether the sample held is a zero. */
        bool holdsSilence() const noexcept { return heldSample == 0.0f; }

        double getTargetRate() const noexcept { return targetRate; }

        /** The reduced rate for a reduction amount of 0 (minimumRate) to 1 (the host rate). */
        static double reducedRate (double hostRate, double minimumRate, float amount) noexcept
        {
            return std::min (hostRate, (hostRate - minimumRate) * (double) amount + minimumRate);
        }

        /** Cut-off of the anti-alias low-pass: a third of the whole-hertz reduced rate, remainder dropped. */
        static float antiAliasCutoff (double reducedRate) noexcept;

    private:
        /** Moves the hold cycle on by one sample: true when that sample starts a new period and
            is the one to hold. */
        bool startsPeriod() noexcept
        {
            const auto time = (float) ((double) sampleCounter * sourcePeriod);
            const auto index = (int32_t) (targetRate * (double) time);

            // Index 0 wraps to the largest unsigned value, so the whole first period passes through.
            const auto starts = (uint32_t) index - 1u >= (uint32_t) heldIndex;

            if (starts)
                heldIndex = index;

            if (++sampleCounter > (uint32_t) sourceRate)
            {
                sampleCounter = 0;
                heldIndex = 0;
            }

            return starts;
        }

        double sourceRate = 48000.0;
        double sourcePeriod = 1.0 / 48000.0;
        double targetRate = 48000.0;
        uint32_t sampleCounter = 0;
        int32_t heldIndex = 0;
        float heldSample = 0.0f;
    };
} // namespace vexo
