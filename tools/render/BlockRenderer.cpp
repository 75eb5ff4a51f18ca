#include "BlockRenderer.h"

#include "RenderError.h"
#include "SettledPreparation.h"

#include <chrono>

namespace vexo::render
{
    void prepareForClip (ZuduzarezAudioProcessor& processor, const AudioClip& clip, int blockSize)
    {
        const auto channels = clip.samples.getNumChannels();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! processor.setBusesLayout (layout))
            throw RenderError (("the processor refuses a " + juce::String (channels) + "-channel layout").toStdString());

        processor.setRateAndBufferSizeDetails (clip.sampleRate, blockSize);
        vexo::prepareSettled (processor, clip.sampleRate, blockSize);
    }

    RenderTiming renderInPlace (ZuduzarezAudioProcessor& processor,
        AudioClip& clip,
        int blockSize,
        const std::function<void (double)>& progress,
        const std::function<bool()>& shouldStop)
    {
        const auto channels = clip.samples.getNumChannels();
        const auto length = clip.samples.getNumSamples();

        // The host's buffer: the processor sees the same kind of separate block a host hands it.
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        RenderTiming timing;
        const auto progressEvery = std::max (1, (int) (clip.sampleRate / 10.0) / blockSize);
        int blocksDone = 0;

        for (int start = 0; start < length; start += blockSize)
        {
            if (shouldStop && shouldStop())
            {
                timing.stopped = true;
                return timing;
            }

            const auto n = std::min (blockSize, length - start);
            block.setSize (channels, n, false, false, true);

            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, clip.samples, c, start, n);

            const auto begin = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            timing.processingSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();

            for (int c = 0; c < channels; ++c)
                clip.samples.copyFrom (c, start, block, c, 0, n);

            if (++blocksDone % progressEvery == 0)
                progress ((double) (start + n) / length);
        }

        progress (1.0);
        return timing;
    }
} // namespace vexo::render
