#include "AutoGain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace vexo
{
    namespace
    {
        float exp10 (float x) noexcept
        {
#if defined(__GLIBC__)
            return ::exp10f (x);
#else
            return std::pow (10.0f, x);
#endif
        }
    } // namespace

    float autoGainTarget (bool autoGainOn, float drive) noexcept
    {
        // The machine model's output stage has 16.3076 dB of make-up gain. Off, the law takes the
        // drive back out and those 16.3076 dB with it, so the processed path leaves at the level it
        // came in; on, one fixed gain 4 dB above that reference, whatever the drive.
        constexpr auto fixedGain = 0.24244878f; // -12.3076 dB
        constexpr auto referenceDb = -16.3076f;

        if (autoGainOn)
            return fixedGain;

        const auto x = referenceDb - juce::Decibels::gainToDecibels (drive);
        return x > -100.0f ? exp10 (0.05f * x) : 0.0f;
    }
} // namespace vexo
