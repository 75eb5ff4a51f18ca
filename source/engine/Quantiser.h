#pragma once

#include <cmath>
#include <limits>

namespace vexo
{
    /** Truncates toward zero to a multiple of 2^-24, the finest step the machine model sees.

        The same as x - fmodf (x, 2^-24) for every input, without the library's bitwise long
        division, which costs more than the rest of the pre-model stage: below 0.5 scaling by 2^24
        is exact, and from 0.5 up every float already lies on the grid.
    */
    inline float quantise (float x) noexcept
    {
        constexpr auto steps = 16777216.0f;
        constexpr auto step = 1.0f / steps;

        if (std::abs (x) < 0.5f)
            return std::trunc (x * steps) * step;

        return std::isinf (x) ? std::numeric_limits<float>::quiet_NaN() : x;
    }
}
