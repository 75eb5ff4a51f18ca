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

        /** Where the sample data of a WAV (RIFF or RF64) or AIFF file begins, found by walking
            its chunks; 0 when no data chunk turns up, which still bounds what the file holds. */
        juce::int64 sampleDataOffset (const juce::File& file)
        {
            juce::FileInputStream in (file);

            if (! in.openedOk())
                return 0;

            char id[4] = {};
            in.read (id, 4);
            const auto tag = juce::String (id, 4);
            const auto bigEndian = tag == "FORM";

            if (! bigEndian && tag != "RIFF" && tag != "RF64")
                return 0;

            const auto total = in.getTotalLength();
            juce::int64 position = 12;

            while (position + 8 <= total)
            {
                in.setPosition (position);
                in.read (id, 4);
                const auto chunk = juce::String (id, 4);
                const auto size = (juce::int64) (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());

                if (! bigEndian && chunk == "data")
                    return position + 8;

                if (bigEndian && chunk == "SSND")
                    return position + 16 + (juce::int64) (juce::uint32) in.readIntBigEndian();

                position += 8 + size + (size & 1);
            }

            return 0;
        }
    } // namespace

    AudioClip readAudioFile (const juce::File& file, const std::function<void (const juce::String&)>& warn)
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

        if (reader->sampleRate <= 0.0)
            refuse (file, "does not state a sample rate");

        const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);

        if (bytesPerFrame <= 0)
            refuse (file, "has " + juce::String (reader->bitsPerSample) + "-bit samples, which cannot be read");

        // The header's length is a claim; the bytes after the data's start are what there is.
        const auto framesHeld = juce::jmax ((juce::int64) 0, file.getSize() - sampleDataOffset (file)) / bytesPerFrame;
        const auto length = juce::jmin (reader->lengthInSamples, framesHeld);

        if (length <= 0)
            refuse (file, "holds no audio");

        if (length > std::numeric_limits<int>::max())
            refuse (file, "is too long to render in one piece");

        if (length < reader->lengthInSamples)
            warn ("warning: " + file.getFullPathName() + " claims " + juce::String (reader->lengthInSamples) + " frames but holds " + juce::String (length) + "; rendering those");

        AudioClip clip;
        clip.sampleRate = reader->sampleRate;
        clip.samples.setSize ((int) reader->numChannels, (int) length);

        if (! reader->read (&clip.samples, 0, (int) length, 0, true, true))
            refuse (file, "could not be read to the end");

        return clip;
    }
} // namespace vexo::render
