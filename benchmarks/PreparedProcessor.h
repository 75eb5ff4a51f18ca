#pragma once

#include "engine/VexoProcessor.h"

#include <memory>

namespace vexo::benchmarks
{
    /** A processor prepared as a host prepares it: stereo at `sampleRate`, `blockSize` at most. */
    inline std::unique_ptr<VexoProcessor> preparedProcessor (double sampleRate, int blockSize)
    {
        auto processor = std::make_unique<VexoProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }
} // namespace vexo::benchmarks
