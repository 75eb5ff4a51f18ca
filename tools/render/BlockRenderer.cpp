/*
 * Sets a processor up for a clip and runs the clip through it in place. Either prepareForClip or
 * prepareToContinue must come first, and both set the channel layout before preparing, since
 * preparation depends on it. renderInPlace then feeds the blocks, timing the processing and asking
 * between blocks whether to stop.
 */
#include "BlockRenderer.h"

#include "BlockLoop.h"
#include "RenderError.h"
#include "SettledPreparation.h"

#include <chrono>

namespace vexo::render
{
    namespace
    {
        void setLayoutForClip (VexoProcessor& processor, const AudioClip& clip, int blockSize)
        {
            const auto channels = clip.samples.getNumChannels();
            // Any count other than one is asked for as stereo.
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);

            if (! processor.setBusesLayout (layout))
                throw RenderError (("the processor refuses a " + juce::String (channels) + "-channel layout").toStdString());

            processor.setRateAndBufferSizeDetails (clip.sampleRate, blockSize);
        }
    } // namespace

    void prepareForClip (VexoProcessor& processor, const AudioClip& clip, int blockSize)
    {
        setLayoutForClip (processor, clip, blockSize);
        vexo::prepareSettled (processor, clip.sampleRate, blockSize);
    }

    bool prepareToContinue (VexoProcessor& processor, const AudioClip& clip, int blockSize, const VexoProcessor& settled)
    {
        setLayoutForClip (processor, clip, blockSize);
        processor.prepareToPlay (clip.sampleRate, blockSize);
        return processor.continueFrom (settled);
    }

    RenderTiming renderInPlace (VexoProcessor& processor,
        AudioClip& clip,
        int blockSize,
        const std::function<void (double)>& progress,
        const std::function<bool()>& shouldStop)
    {
        const auto length = clip.samples.getNumSamples();
        juce::MidiBuffer midi;
        RenderTiming timing;
        // Reports about ten times per second of audio: at 48000 Hz and blocks of 512, 4800 / 512
        // gives every 9th block. A block longer than a tenth of a second would give 0, and the
        // remainder below would divide by zero, hence at least 1.
        const auto progressEvery = std::max (1, (int) (clip.sampleRate / 10.0) / blockSize);
        int blocksDone = 0;

        const auto finished = vexo::processInBlocks (clip.samples, blockSize, [&] (juce::AudioBuffer<float>& block, int start)
            {
                if (shouldStop && shouldStop())
                    return false;

                // Only processBlock is inside the measured span, so drawing progress does not
                // lower the real-time factor.
                const auto begin = std::chrono::steady_clock::now();
                processor.processBlock (block, midi);
                timing.processingSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();

                if (++blocksDone % progressEvery == 0)
                    progress ((double) (start + block.getNumSamples()) / length);

                return true; });

        if (! finished)
        {
            timing.stopped = true;
            return timing;
        }

        // The last block seldom falls on a multiple of progressEvery, so the end is reported
        // separately.
        progress (1.0);
        return timing;
    }
} // namespace vexo::render
