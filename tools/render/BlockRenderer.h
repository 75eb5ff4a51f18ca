#pragma once

#include "AudioInput.h"

#include "engine/VexoProcessor.h"

#include <functional>

namespace vexo::render
{
    /** How long the processing took, for the real-time factor. */
    struct RenderTiming
    {
        double processingSeconds = 0.0;
        bool stopped = false; // shouldStop said so before the end
    };

    /** Gives the processor the clip's channel layout (mono in and out, or stereo in and out) and
        prepares it for the clip's rate and `blockSize` as a host that has been running has it: gains
        settled at the parameters' values after a second of silence (vexo::prepareSettled). Call
        before renderInPlace; the processor's state (preset, parameters, models) must be set first. */
    void prepareForClip (VexoProcessor& processor, const AudioClip& clip, int blockSize);

    /** Prepares the processor as prepareForClip does, but starts it from where `settled` stands,
        a processor set up alike and prepared with prepareForClip for a clip of the same rate and
        channels: the same state, without running the second of silence again, whatever the
        processor played before. False when `settled` differs: the processor is then prepared but
        not settled, and a fresh one must be prepared with prepareForClip instead. */
    bool prepareToContinue (VexoProcessor& processor, const AudioClip& clip, int blockSize, const VexoProcessor& settled);

    /** Runs the whole clip through the prepared processor in place, block by block; the last block
        is as long as what is left. Output sample i is what the processor returned for input sample
        i: nothing is shifted, so the dry share arrives `getLatencySamples()` (2) samples late, as it
        would in a host without delay compensation. `progress` is told the fraction done.
        `shouldStop`, when given, is asked before each block; the clip is then left part done. */
    RenderTiming renderInPlace (VexoProcessor& processor,
        AudioClip& clip,
        int blockSize,
        const std::function<void (double)>& progress,
        const std::function<bool()>& shouldStop = {});
} // namespace vexo::render
