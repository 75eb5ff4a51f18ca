#include "AudioOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vexo::render
{
    juce::String writeFloatWav (const AudioClip& clip, const juce::File& target, const std::function<bool()>& shouldStop)
    {
        juce::TemporaryFile temporary (target);

        {
            auto stream = temporary.getFile().createOutputStream();

            if (stream == nullptr)
                return "cannot create " + temporary.getFile().getFullPathName();

            // The writer owns the stream once it is created; on failure the stream is still ours.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(),
                clip.sampleRate,
                (unsigned int) clip.samples.getNumChannels(),
                32,
                {},
                0));

            if (writer == nullptr)
                return "the WAV writer refused " + juce::String (clip.samples.getNumChannels()) + " channels at " + juce::String (clip.sampleRate) + " Hz";

            stream.release();

            if (! writer->writeFromAudioSampleBuffer (clip.samples, 0, clip.samples.getNumSamples()) || ! writer->flush())
                return "cannot write " + temporary.getFile().getFullPathName();
        }

        if (shouldStop && shouldStop())
            return "interrupted";

        if (! temporary.overwriteTargetFileWithTemporary())
            return "cannot move the finished file to " + target.getFullPathName();

        return {};
    }
} // namespace vexo::render
