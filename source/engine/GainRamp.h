#pragma once

#include <cmath>

namespace vexo
{
    /** A gain that glides in a straight line to each new target over a fixed number of samples.

        Step for step it is the framework's linear SmoothedValue, whose rounding the sound carries; held
        by value and laid out so that a block whose gain stands still costs one multiply per sample
        and no call. [audio thread] after reset, which the message thread calls while not processing.
    */
    class GainRamp
    {
    public:
        /** The gains of a run of samples: one value while the gain stands still, else one a sample. */
        struct Run
        {
            const float* values;
            float constant;

            float operator[] (int i) const noexcept { return values != nullptr ? values[i] : constant; }
        };

        /** Sets the glide length and finishes any glide at once. */
        void reset (double sampleRate, double rampSeconds) noexcept
        {
            if (sampleRate <= 0.0)
                return;

            stepsToTarget = (int) std::floor (rampSeconds * sampleRate);
            current = target;
            countdown = 0;
        }

        /** Starts a glide from where the gain is to a new target; the same target changes nothing. */
        void setTarget (float newTarget) noexcept
        {
            if (newTarget == target)
                return;

            if (stepsToTarget <= 0)
            {
                target = current = newTarget;
                countdown = 0;
                return;
            }

            target = newTarget;
            countdown = stepsToTarget;
            step = (target - current) / (float) countdown;
        }

        /** Sets a new target and stands at it at once, ending any glide. */
        void jumpTo (float newTarget) noexcept
        {
            target = current = newTarget;
            countdown = 0;
        }

        float getTarget() const noexcept { return target; }
        bool isRamping() const noexcept { return countdown > 0; }

        /** The gains of the next `numSamples` samples, written into `scratch` (room for numSamples)
            only while gliding. */
        Run nextRun (float* scratch, int numSamples) noexcept
        {
            if (countdown <= 0)
                return { nullptr, target };

            for (int i = 0; i < numSamples; ++i)
                scratch[i] = next();

            return { scratch, target };
        }

    private:
        float next() noexcept
        {
            if (countdown <= 0)
                return target;

            --countdown;

            if (countdown > 0)
                current += step;
            else
                current = target;

            return current;
        }

        float target = 0.0f;
        float current = 0.0f;
        float step = 0.0f;
        int countdown = 0;
        int stepsToTarget = 0;
    };
} // namespace vexo
