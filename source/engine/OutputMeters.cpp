#include "OutputMeters.h"

namespace vexo
{
    void OutputMeters::prepare (double sampleRate) noexcept
    {
        for (auto& detector : detectors)
            detector.initialise ((float) sampleRate);
    }

    void OutputMeters::publish() noexcept
    {
        // The window reads these at most every 33 ms and sees a block's last value in practice, so
        // publishing once per block shows the same thing; nothing else is published with them, so
        // the stores need no fence.
        left.store (detectors[0].getEnvelope(), std::memory_order_relaxed);
        right.store (detectors[1].getEnvelope(), std::memory_order_relaxed);
    }
} // namespace vexo
