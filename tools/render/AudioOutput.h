#pragma once

#include "AudioInput.h"
#include "CommandLine.h"

namespace vexo::render
{
    /** Writes the clip as a WAV of `format` at the clip's rate, with no metadata chunks. 16-bit
        samples get TPDF dither (two uniform variables of one step each) and integer samples beyond
        full scale are clipped; the dither is seeded the same for every file, so a render comes out the same on any thread and in any run. The audio goes to a temporary file beside `target`
        that is renamed over it only once complete, so a failed write leaves neither a truncated file
        nor a damaged earlier one. When `shouldStop` says so once the audio is written, the temporary
        file is removed instead and "interrupted" returned. Returns an error message, empty on success. */
    juce::String writeWav (const AudioClip& clip,
        const juce::File& target,
        SampleFormat format,
        const std::function<bool()>& shouldStop = {});
} // namespace vexo::render
