#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace vexo::render
{
    /** What a whole batch came to. */
    struct BatchResult
    {
        int rendered = 0;
        int failed = 0;  // unreadable, unsupported, or the write failed
        int skipped = 0; // the output existed and --overwrite was not given
        bool interrupted = false;
        double audioSeconds = 0.0;
        double wallSeconds = 0.0;
        int clippedFiles = 0;
        juce::int64 clippedSamples = 0;
        float clippedPeakDb = -100.0f;
        std::map<juce::String, int> filesPerModel;
    };

    /** The closing summary of a batch: files rendered, failed and skipped, audio time and speed,
        the models used and any clipping. */
    juce::String formatBatchSummary (const BatchResult& result);
} // namespace vexo::render
