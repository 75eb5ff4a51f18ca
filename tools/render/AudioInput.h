#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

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
        missing or unreadable, in another format, empty or has more than two channels.

        A file holding fewer frames than its header claims (a cut-off download or copy) gives the
        frames it holds, with a warning through `warn`; nothing is allocated for the rest. */
    AudioClip readAudioFile (const juce::File& file, const std::function<void (const juce::String&)>& warn);

    /** Why readAudioFile would refuse `file`, found from its headers and size without reading the
        samples; empty when it would read it. */
    juce::String refusalOf (const juce::File& file);
} // namespace vexo::render
