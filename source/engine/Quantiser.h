#pragma once

#include <cmath>

namespace vexo
{
    /** Truncates toward zero to a multiple of 2^-24, the finest step the machine model sees.
        Samples of magnitude 0.5 and above are already on that grid and pass unchanged. */
    inline float quantise (float x) noexcept
    {
        return x - std::fmod (x, 5.9604645e-8f);
    }
} // namespace vexo
