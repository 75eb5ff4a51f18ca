#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vexo
{
    /** Runs a whole signal through `process` in place, the way a host hands audio to a plug-in:
        each block of at most `blockSize` frames is copied into a buffer of its own (the last block
        is what is left), processed there and copied back.

        `process (block, start)` gets each block and the frame it starts at, and returns false to
        stop before that block is copied back; processInBlocks then returns false, the signal left
        part done. */
    template <typename ProcessBlock>
    bool processInBlocks (juce::AudioBuffer<float>& signal, int blockSize, ProcessBlock&& process)
    {
        const auto channels = signal.getNumChannels();
        const auto length = signal.getNumSamples();
        juce::AudioBuffer<float> block (channels, blockSize);

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, length - start);
            block.setSize (channels, n, false, false, true);

            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, signal, c, start, n);

            if (! process (block, start))
                return false;

            for (int c = 0; c < channels; ++c)
                signal.copyFrom (c, start, block, c, 0, n);
        }

        return true;
    }
} // namespace vexo
