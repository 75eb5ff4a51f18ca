#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vexo
{
    /** Prepares a processor the way it stands in a host that has been running: its gains already
        at the values its parameters ask for instead of ramping up from silence, and its models,
        filters and dry delay starting from rest.

        A fresh processor fades its gains in from zero over its first second, which a host meets
        once, when the plug-in is inserted; a render of a file would otherwise start with that fade.
        One block of silence sets every gain's target from the parameters, and preparing again
        jumps each gain to its target and clears every history. Set the parameters first.
        [message thread, while not processing] */
    inline void prepareSettled (juce::AudioProcessor& processor, double sampleRate, int blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> silence (juce::jmax (1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi);

        processor.prepareToPlay (sampleRate, blockSize);
    }
} // namespace vexo
