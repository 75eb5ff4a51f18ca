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

        /** What a WAV (RIFF or RF64) or AIFF file's own chunks say, read before the framework's
            reader sees the file. */
        struct ChunkFacts
        {
            juce::int64 dataOffset = 0; // where the sample data begins; 0 bounds it when unknown
            int mostChannels = 0;       // the largest channel count any format chunk states
            juce::String overlongChunk; // a chunk other than the samples that claims more than the file holds
        };

        ChunkFacts readChunkFacts (const juce::File& file)
        {
            ChunkFacts facts;
            juce::FileInputStream in (file);

            if (! in.openedOk())
                return facts;

            char id[4] = {};
            in.read (id, 4);
            const auto tag = juce::String (id, 4);
            const auto bigEndian = tag == "FORM";

            if (! bigEndian && tag != "RIFF" && tag != "RF64")
                return facts;

            const auto total = in.getTotalLength();
            auto dataFound = false;

            for (juce::int64 position = 12; position + 8 <= total;)
            {
                in.setPosition (position);
                in.read (id, 4);
                const auto chunk = juce::String (id, 4);
                const auto size = (juce::int64) (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());

                if (! bigEndian && chunk == "fmt ")
                {
                    in.readShort(); // the format tag
                    facts.mostChannels = juce::jmax (facts.mostChannels, (int) (juce::uint16) in.readShort());
                }
                else if (bigEndian && chunk == "COMM")
                {
                    facts.mostChannels = juce::jmax (facts.mostChannels, (int) (juce::uint16) in.readShortBigEndian());
                }
                else if (! dataFound && ! bigEndian && chunk == "data")
                {
                    facts.dataOffset = position + 8;
                    dataFound = true;
                }
                else if (! dataFound && bigEndian && chunk == "SSND")
                {
                    facts.dataOffset = position + 16 + (juce::int64) (juce::uint32) in.readIntBigEndian();
                    dataFound = true;
                }

                const auto isSampleData = chunk == (bigEndian ? "SSND" : "data");

                if (! isSampleData && position + 8 + size > total)
                {
                    for (const auto c : id)
                        facts.overlongChunk += juce::CharacterFunctions::isPrintable ((juce::juce_wchar) (unsigned char) c) ? c : '?';

                    break;
                }

                position += 8 + size + (size & 1);
            }

            return facts;
        }

        /** A reader of a file that a render takes and the frames the file really holds, or why a
            render refuses the file. */
        struct OpenedFile
        {
            std::unique_ptr<juce::AudioFormatReader> reader;
            juce::int64 length = 0;
            juce::String refusal;
        };

        OpenedFile refused (const juce::String& reason)
        {
            OpenedFile opened;
            opened.refusal = reason;
            return opened;
        }

        /** Every check of readAudioFile that needs no more than the headers and the file's size. */
        OpenedFile openAudioFile (const juce::File& file)
        {
            if (file.isDirectory())
                return refused ("is a folder, not an audio file");

            if (! file.existsAsFile())
                return refused ("no such file");

            if (! file.hasReadAccess() || file.createInputStream() == nullptr)
                return refused ("cannot be read");

            // Checked first: the framework's WAV reader builds a channel layout from the stated
            // count, and a count in the hundreds takes it into undefined behaviour.
            const auto facts = readChunkFacts (file);

            if (facts.mostChannels > 2)
                return refused ("has " + juce::String (facts.mostChannels) + " channels; Vexo takes mono or stereo");

            // The framework's reader allocates what a metadata chunk claims; only the samples may be cut short.
            if (facts.overlongChunk.isNotEmpty())
                return refused ("not a WAV or AIFF file that can be read: its \"" + facts.overlongChunk + "\" chunk claims more bytes than the file holds");

            // The basic formats of this build are WAV and AIFF (FLAC and Ogg are compiled out).
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            OpenedFile opened;
            opened.reader.reset (formats.createReaderFor (file));
            const auto* reader = opened.reader.get();

            if (reader == nullptr)
                return refused ("not a WAV or AIFF file that can be read");

            if (reader->numChannels < 1 || reader->numChannels > 2)
                return refused ("has " + juce::String (reader->numChannels) + " channels; Vexo takes mono or stereo");

            if (reader->sampleRate <= 0.0)
                return refused ("does not state a sample rate");

            const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);

            if (bytesPerFrame <= 0)
                return refused ("has " + juce::String (reader->bitsPerSample) + "-bit samples, which cannot be read");

            // The header's length is a claim; the bytes after the data's start are what there is.
            const auto framesHeld = juce::jmax ((juce::int64) 0, file.getSize() - facts.dataOffset) / bytesPerFrame;
            opened.length = juce::jmin (reader->lengthInSamples, framesHeld);

            if (opened.length <= 0)
                return refused ("holds no audio");

            if (opened.length > std::numeric_limits<int>::max())
                return refused ("is too long to render in one piece");

            return opened;
        }
    } // namespace

    AudioClip readAudioFile (const juce::File& file, const std::function<void (const juce::String&)>& warn)
    {
        const auto opened = openAudioFile (file);

        if (opened.refusal.isNotEmpty())
            refuse (file, opened.refusal);

        auto& reader = *opened.reader;
        const auto length = opened.length;

        if (length < reader.lengthInSamples)
            warn ("warning: " + file.getFullPathName() + " claims " + juce::String (reader.lengthInSamples) + " frames but holds " + juce::String (length) + "; rendering those");

        AudioClip clip;
        clip.sampleRate = reader.sampleRate;
        clip.samples.setSize ((int) reader.numChannels, (int) length);

        if (! reader.read (&clip.samples, 0, (int) length, 0, true, true))
            refuse (file, "could not be read to the end");

        return clip;
    }

    juce::String refusalOf (const juce::File& file)
    {
        return openAudioFile (file).refusal;
    }
} // namespace vexo::render
