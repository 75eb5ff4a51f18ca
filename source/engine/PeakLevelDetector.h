#pragma once

namespace vexo
{
    /** Peak envelope follower for an output meter: jumps to every new peak, then decays with a
        0.1 s time constant. */
    class PeakLevelDetector
    {
    public:
        /** Without a rate: its release is not set until initialise gives it one. */
        PeakLevelDetector() noexcept = default;

        explicit PeakLevelDetector (float sampleRateToUse) noexcept { initialise (sampleRateToUse); }

        /** Restarts the envelope at 0 and recomputes the release for a new rate. */
        void initialise (float sampleRateToUse) noexcept;

        /** [audio thread] Feeds one rectified sample and returns the new envelope. */
        float update (float rectifiedInput) noexcept
        {
            // An unordered comparison takes the release branch, like any input at or below the envelope.
            const auto coefficient = rectifiedInput > envelope ? attackCoefficient : releaseCoefficient;
            envelope = (rectifiedInput - envelope) * coefficient + envelope;
            return envelope;
        }

        float getEnvelope() const noexcept { return envelope; }
        float getReleaseDecay() const noexcept { return releaseDecay; }

    private:
        float envelope = 0.0f;
        float attackCoefficient = 1.0f;
        float releaseCoefficient = 0.0f;
        float releaseDecay = 0.0f;
        float releaseSeconds = 0.1f;
    };
} // namespace vexo
