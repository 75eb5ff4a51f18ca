#pragma once

#include <cmath>

namespace vexo
{
    /** The largest input magnitude the chain takes as sound: +100 dBFS. Beyond it a sample is a
        fault (a broken host, plug-in or file), not audio; with the trims, the model and the
        filters on top it still stays many orders of magnitude below the float range. */
    constexpr float largestInputMagnitude = 1.0e5f;

    /** Replaces every sample that cannot be sound (NaN, an infinity, or a magnitude above
        largestInputMagnitude) with silence, in place.

        Silence rather than a clamp: a clamped 1e30 would still be a +100 dB click whose tail rings
        through the filters and the model for seconds, while silence leaves every state of the
        chain exactly as if the fault had never arrived. One compare and select per sample, which
        the compiler vectorises (a NaN fails the compare). */
    inline void silenceUnplayableSamples (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= largestInputMagnitude ? samples[i] : 0.0f;
    }
} // namespace vexo
