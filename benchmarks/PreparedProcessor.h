#pragma once

#include "engine/PluginProcessor.h"

#include <memory>

namespace vexo::benchmarks
{
    /** A processor prepared as a host prepares it: stereo at `sampleRate`, `blockSize` at most. */
    inline std::unique_ptr<ZuduzarezAudioProcessor> preparedProcessor (double sampleRate, int blockSize)
    {
        auto processor = std::make_unique<ZuduzarezAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }
} // namespace vexo::benchmarks
