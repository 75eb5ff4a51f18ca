#pragma once

#include "AudioInput.h"

namespace vexo::render
{
    /** Peak and RMS over all channels, in dBFS (the framework's -100 dB floor for silence), and the
        samples beyond full scale, which a fixed-point copy of the file would clip. */
    struct Levels
    {
        float peakDb = -100.0f;
        float rmsDb = -100.0f;
        juce::int64 clippedSamples = 0;

        static Levels measure (const juce::AudioBuffer<float>& audio);
    };

    /** Everything the closing summary reports. */
    struct RenderReport
    {
        juce::File input;
        juce::File output;
        juce::File dryOutput;
        int channels = 2;
        double sampleRate = 48000.0;
        int numSamples = 0;
        int blockSize = 512;
        juce::String modelName;
        int latencySamples = 0;
        int modelFaults = 0;
        Levels in, out;
        float meterLeft = 0.0f, meterRight = 0.0f;
        double processingSeconds = 0.0;
    };

    /** The summary as printed at the end of a render: latency, levels in and out, the final meter
        values and the real-time factor. */
    juce::String formatSummary (const RenderReport& report);

    /** What the summary says when a model's output went beyond its bound `count` times. */
    juce::String describeModelFaults (int count);

    /** "clips: N samples above full scale, peak +X.X dBFS", or empty when nothing clips. */
    juce::String describeClipping (const Levels& levels);
} // namespace vexo::render
