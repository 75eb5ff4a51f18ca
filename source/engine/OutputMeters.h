#pragma once

#include "engine/PeakLevelDetector.h"

#include <array>
#include <atomic>

namespace vexo
{
    /** The output meters' levels: twice the peak envelope of each output channel, followed on the
        audio thread sample by sample and published once per block for the window to read at any time.
    */
    class OutputMeters
    {
    public:
        /** Restarts both envelopes at silence for a rate. [message thread, while not processing] */
        void prepare (double sampleRate) noexcept;

        /** The envelope followers, left and right, which the chain feeds. [audio thread] */
        std::array<PeakLevelDetector, 2>& getDetectors() noexcept { return detectors; }

        /** Makes the envelopes as they stand the levels the window shows. [audio thread] */
        void publish() noexcept;

        /** Takes over the envelopes and levels of `settled`. [message thread, while neither processes] */
        void continueFrom (const OutputMeters& settled) noexcept
        {
            detectors = settled.detectors;
            left.store (settled.left.load());
            right.store (settled.right.load());
        }

        /** The published levels. [any thread] */
        std::atomic<float> left{ 0.0f };
        std::atomic<float> right{ 0.0f };

    private:
        std::array<PeakLevelDetector, 2> detectors;
    };
} // namespace vexo
