#pragma once

#include <array>

namespace vexo
{
    /** The dry path's delay of two samples, which lines it up with the processed path.

        The framework's linearly interpolating delay line used to do this, and its arithmetic stays:
        the output mixes in the next older sample at a fraction of zero, which still decides the sign
        of a zero. [audio thread]
    */
    struct TwoSampleDelay
    {
        /** The last three inputs, newest first. */
        std::array<float, 3> history{};

        float process (float x) noexcept
        {
            const auto delayed = history[1] + fraction * (history[2] - history[1]);
            history = { x, history[0], history[1] };
            return delayed;
        }

        static constexpr int length = 2;
        static constexpr float fraction = 0.0f;
    };
} // namespace vexo
