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
                    const auto step = std::round (samples[i] * fullScale + noise);
                    const auto clipped = (int) juce::jlimit (-fullScale - 1.0, fullScale, step);
                    channels[(size_t) c][(size_t) i] = (int) ((juce::uint32) clipped << (32 - bits));
                }
            }

            return channels;
        }
    } // namespace

    juce::String writeWav (const AudioClip& clip, const juce::File& target, SampleFormat format, const std::function<bool()>& shouldStop)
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
                bitsOf (format),
                {},
                0));

            if (writer == nullptr)
                return "the WAV writer refused " + juce::String (clip.samples.getNumChannels()) + " channels at " + juce::String (clip.sampleRate) + " Hz";

            stream.release();

            auto written = false;

            if (format == SampleFormat::float32)
            {
                written = writer->writeFromAudioSampleBuffer (clip.samples, 0, clip.samples.getNumSamples());
            }
            else
            {
                const auto channels = quantised (clip.samples, bitsOf (format));
                std::vector<const int*> pointers;

                for (const auto& channel : channels)
                    pointers.push_back (channel.data());

                pointers.push_back (nullptr);
                written = writer->write (pointers.data(), clip.samples.getNumSamples());
            }

            if (! written || ! writer->flush())
                return "cannot write " + temporary.getFile().getFullPathName();
        }

        if (shouldStop && shouldStop())
            return "interrupted";

        if (! temporary.overwriteTargetFileWithTemporary())
            return "cannot move the finished file to " + target.getFullPathName();

        return {};
    }
} // namespace vexo::render
