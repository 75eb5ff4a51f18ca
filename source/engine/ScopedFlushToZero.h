#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if JUCE_INTEL && JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>

namespace vexo
{
    /** Treats denormal floats as zero (the FTZ and DAZ bits) for its lifetime, as the framework's
        ScopedNoDenormals does, but inline and without touching the control register when the host's
        audio thread has both bits set already: a write to it is slow, and most hosts set them.
        [audio thread] */
    class ScopedFlushToZero
    {
    public:
        ScopedFlushToZero() noexcept
        {
            if (previous != (previous | flushBits))
                _mm_setcsr (previous | flushBits);
        }

        ~ScopedFlushToZero() noexcept
        {
            if (previous != (previous | flushBits))
                _mm_setcsr (previous);
        }

    private:
        static constexpr unsigned int flushBits = 0x8040;
        const unsigned int previous = _mm_getcsr();

        JUCE_DECLARE_NON_COPYABLE (ScopedFlushToZero)
    };
#else
using ScopedFlushToZero = juce::ScopedNoDenormals;
#endif
} // namespace vexo
