#include "AudioInput.h"

#include "RenderError.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vexo::render
{
    namespace
    {
        [[noreturn]] void refuse (const juce::File& file, const juce::String& reason)
        {
            throw RenderError ((file.getFullPathName() + ": " + reason).toStdString());
        }
    } // namespace

    AudioClip readAudioFile (const juce::File& file)
    {
        if (file.isDirectory())
            refuse (file, "is a folder, not an audio file");

        if (! file.existsAsFile())
            refuse (file, "no such file");

        if (! file.hasReadAccess() || file.createInputStream() == nullptr)
            refuse (file, "cannot be read");

        // The basic formats of this build are WAV and AIFF (FLAC and Ogg are compiled out).
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            refuse (file, "not a WAV or AIFF file that can be read");

        if (reader->numChannels < 1 || reader->numChannels > 2)
            refuse (file, "has " + juce::String (reader->numChannels) + " channels; Vexo takes mono or stereo");

        if (reader->lengthInSamples <= 0)
            refuse (file, "holds no audio");

        if (reader->lengthInSamples > std::numeric_limits<int>::max())
            refuse (file, "is too long to render in one piece");

        if (reader->sampleRate <= 0.0)
            refuse (file, "does not state a sample rate");

        AudioClip clip;
        clip.sampleRate = reader->sampleRate;
        const auto length = (int) reader->lengthInSamples;
        clip.samples.setSize ((int) reader->numChannels, length);

        if (! reader->read (&clip.samples, 0, length, 0, true, true))
            refuse (file, "could not be read to the end");

        return clip;
    }
} // namespace vexo::render
