#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vexo::render
{
    /** Audio and the rate it was recorded at. */
    struct AudioClip
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 48000.0;

        double seconds() const { return samples.getNumSamples() / sampleRate; }
    };

    /** Reads a whole WAV or AIFF file of one or two channels. Throws RenderError when the file is
        missing or unreadable, in another format, empty or has more than two channels. */
    AudioClip readAudioFile (const juce::File& file);
} // namespace vexo::render
