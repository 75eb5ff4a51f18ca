#include "AudioOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace vexo::render
{
    namespace
    {
        constexpr juce::int64 ditherSeed = 0x5eed;

        int bitsOf (SampleFormat format)
        {
            return format == SampleFormat::int16 ? 16 : format == SampleFormat::int24 ? 24
                                                                                      : 32;
        }

        /** Integer samples as the framework's writer takes them: left-justified in 32 bits. The
            rounding is done here, to the nearest step of a full scale of 2^(bits-1) - 1, so what
            is written is exactly what the dither was added for. For 16 bits, noise spanning plus
            and minus one step before the rounding turns its error into a steady, signal-free hiss. */
        std::vector<std::vector<int>> quantised (const juce::AudioBuffer<float>& audio, int bits)
        {
            const auto fullScale = (double) ((1 << (bits - 1)) - 1);
            const auto dither = bits == 16;
            juce::Random random (ditherSeed);
            std::vector<std::vector<int>> channels ((size_t) audio.getNumChannels(), std::vector<int> ((size_t) audio.getNumSamples()));

            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                const auto* samples = audio.getReadPointer (c);

                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    const auto noise = dither ? (double) random.nextFloat() - (double) random.nextFloat() : 0.0;

                    // Defined for every sample: infinities clip to the ends of the scale, and a
                    // NaN (which nothing should ever produce) becomes silence.
                    const auto sample = std::isnan (samples[i]) ? 0.0 : (double) samples[i];
                    const auto step = std::round (juce::jlimit (-fullScale - 1.0, fullScale, sample * fullScale + noise));
                    const auto clipped = (int) step;
                    channels[(size_t) c][(size_t) i] = (int) ((juce::uint32) clipped << (32 - bits));
                }
            }

            return channels;
        }
    } // namespace

    namespace
    {
        /** The bytes of a WAV file holding `clip`: RIFF, "fmt " and "data", nothing else. A float
            file's format chunk carries its extension size (0) and is followed by the "fact" chunk
            that non-PCM formats need, so every reader takes it without a warning. */
        juce::MemoryBlock wavBytes (const AudioClip& clip, SampleFormat format)
        {
            const auto numChannels = clip.samples.getNumChannels();
            const auto numFrames = clip.samples.getNumSamples();
            const auto bits = bitsOf (format);
            const auto isFloat = format == SampleFormat::float32;
            const auto bytesPerFrame = (juce::uint32) (numChannels * bits / 8);
            const auto dataBytes = bytesPerFrame * (juce::uint32) numFrames;
            const auto formatChunkBytes = isFloat ? 18u : 16u;
            const auto factChunkBytes = isFloat ? 12u : 0u;

            juce::MemoryOutputStream out;
            out.write ("RIFF", 4);
            out.writeInt ((int) (4 + 8 + formatChunkBytes + factChunkBytes + 8 + dataBytes + (dataBytes & 1)));
            out.write ("WAVEfmt ", 8);
            out.writeInt ((int) formatChunkBytes);
            out.writeShort ((short) (isFloat ? 3 : 1));
            out.writeShort ((short) numChannels);
            out.writeInt ((int) std::lround (clip.sampleRate));
            out.writeInt ((int) (bytesPerFrame * (juce::uint32) std::lround (clip.sampleRate)));
            out.writeShort ((short) bytesPerFrame);
            out.writeShort ((short) bits);

            if (isFloat)
            {
                out.writeShort (0);
                out.write ("fact", 4);
                out.writeInt (4);
                out.writeInt (numFrames);
            }

            out.write ("data", 4);
            out.writeInt ((int) dataBytes);

            if (isFloat)
            {
                for (int i = 0; i < numFrames; ++i)
                    for (int c = 0; c < numChannels; ++c)
                        out.writeFloat (clip.samples.getSample (c, i));
            }
            else
            {
                const auto channels = quantised (clip.samples, bits);

                for (int i = 0; i < numFrames; ++i)
                    for (const auto& channel : channels)
                    {
                        const auto left = (juce::uint32) channel[(size_t) i];

                        for (int b = 32 - bits; b < 32; b += 8)
                            out.writeByte ((char) ((left >> b) & 0xff));
                    }
            }

            if ((dataBytes & 1) != 0)
                out.writeByte (0);

            return out.getMemoryBlock();
        }

        /** Whether `file` reads back as the clip's WAV: its whole length, and a header that a WAV
            reader takes for the clip's channels, rate and length. */
        bool readsBackWhole (const juce::File& file, const AudioClip& clip, juce::int64 expectedBytes)
        {
            if (file.getSize() != expectedBytes)
                return false;

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

            return reader != nullptr && (int) reader->numChannels == clip.samples.getNumChannels() && reader->lengthInSamples == clip.samples.getNumSamples() && std::abs (reader->sampleRate - clip.sampleRate) < 0.5;
        }
    } // namespace

    juce::String writeWav (const AudioClip& clip, const juce::File& target, SampleFormat format, const std::function<bool()>& shouldStop)
    {
        juce::TemporaryFile temporary (target);
        const auto& file = temporary.getFile();
        const auto bytes = wavBytes (clip, format);

        {
            juce::FileOutputStream stream (file);

            if (stream.failedToOpen())
                return "cannot create " + file.getFullPathName();

            // A full disk or a file-size limit fails the write or the flush; either way the
            // earlier output, if any, stays as it is.
            const auto written = stream.write (bytes.getData(), bytes.getSize());
            stream.flush();

            if (! written || stream.getStatus().failed())
                return "cannot write " + target.getFullPathName() + ": " + (stream.getStatus().failed() ? stream.getStatus().getErrorMessage() : juce::String ("the disk took only part of it (full, or a limit on file size)"));
        }

        if (! readsBackWhole (file, clip, (juce::int64) bytes.getSize()))
            return "cannot write " + target.getFullPathName() + ": " + juce::String (file.getSize()) + " of " + juce::String ((juce::int64) bytes.getSize()) + " bytes reached the disk";

        if (shouldStop && shouldStop())
            return "interrupted";

        if (! temporary.overwriteTargetFileWithTemporary())
            return "cannot move the finished file to " + target.getFullPathName();

        return {};
    }
} // namespace vexo::render
