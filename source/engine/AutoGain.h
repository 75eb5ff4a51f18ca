#pragma once

namespace vexo
{
    /** Gain that follows the machine model on the processed path.

        Off: undoes the drive up to a fixed level (about 0.153 / drive). On: a fixed -12.3076 dB,
        whatever the drive. Computed once per block; the smoothing is the caller's gain ramp.
    */
    float autoGainTarget (bool autoGainOn, float drive) noexcept;
} // namespace vexo
