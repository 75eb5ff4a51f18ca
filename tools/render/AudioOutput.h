#pragma once

#include "AudioInput.h"

namespace vexo::render
{
    /** Writes the clip as a 32-bit float WAV. The audio goes to a temporary file beside `target`
        that is renamed over it only once complete, so a failed write leaves neither a truncated file
        nor a damaged earlier one. When `shouldStop` says so once the audio is written, the temporary
        file is removed instead and "interrupted" returned. Returns an error message, empty on success. */
    juce::String writeFloatWav (const AudioClip& clip, const juce::File& target, const std::function<bool()>& shouldStop = {});
} // namespace vexo::render
