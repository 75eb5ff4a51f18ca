#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace vexo
{
    /** How long a fresh processor takes to settle: its longest gain ramp, the auto gain's. */
    constexpr double settlingSeconds = 1.0;

    /** Prepares a processor and leaves it as it stands in a host that has been playing silence:
        every gain at the value its parameters ask for instead of ramping up from zero, every
        filter, delay and model at rest.

        A fresh processor fades its gains in over its first second, which a host meets once, when
        the plug-in is inserted; a render of a file would otherwise start with that fade. Running
        silence through it at the chosen settings lets the ramps finish. Preparing it again
        afterwards would not do: hosts may rebuild the plug-in on a preparation (the framework's
        LV2 hosting does), which starts the ramps over. Set the parameters first.
        [message thread, while not processing] */
    inline void prepareSettled (juce::AudioProcessor& processor, double sampleRate, int blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);

        const auto channels = juce::jmax (1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> silence (channels, blockSize);
        juce::MidiBuffer midi;
        const auto blocks = (int) std::ceil (settlingSeconds * sampleRate / blockSize) + 1;

        for (int i = 0; i < blocks; ++i)
        {
            silence.clear();
            processor.processBlock (silence, midi);
        }
    }
} // namespace vexo
