/*
 * Measures audio levels and words the closing report of a render. Levels::measure reduces a buffer
 * to peak, RMS and a count of clipped samples; formatSummary puts two such results, for input and
 * output, together with the paths, timing and model details of a RenderReport. The clipping and
 * model fault sentences are functions of their own, so they can be used apart from the summary.
 */
#include "RenderSummary.h"

#include <cmath>

namespace vexo::render
{
    namespace
    {
        juce::String db (float value)
        {
            return juce::String (value, 1) + " dBFS";
        }

        /** Where the window's meter stands, as a share of its travel: its scale is its own (twice the
            peak), not dBFS, so it is given as a position and the true levels stand above it. */
        juce::String meter (float value)
        {
            // A value of 0.5 reads "50 %"; values beyond 1 stay at "100 %", the end of the travel.
            return juce::String (juce::roundToInt (100.0f * juce::jlimit (0.0f, 1.0f, value))) + " %";
        }
    } // namespace

    juce::String describeModelFaults (int count)
    {
        return "the model ran away " + juce::String (count) + (count == 1 ? " time" : " times") + ": its output was silenced for the block and the model restarted";
    }

    // Takes all channels as one pool of samples: the peak is the largest magnitude in either
    // direction, and the RMS is one mean over the pool, not an average of values per channel.
    Levels Levels::measure (const juce::AudioBuffer<float>& audio)
    {
        double sumOfSquares = 0.0;
        float peak = 0.0f;
        juce::int64 clipped = 0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* samples = audio.getReadPointer (c);

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto magnitude = std::abs (samples[i]);
                peak = std::max (peak, magnitude);
                // A sample at exactly full scale, 1.0 or -1.0, does not count as clipped.
                clipped += magnitude > 1.0f ? 1 : 0;
                // Summed in double, because a float total would lose small squares as it grows
                // over a long file.
                sumOfSquares += (double) samples[i] * samples[i];
            }
        }

        // At least 1, so an empty buffer divides 0 by 1 and comes out at the -100 dB floor.
        const auto count = std::max (1, audio.getNumChannels() * audio.getNumSamples());
        // A buffer holding 0.5 throughout gives about -6.0 dB for both peak and RMS.
        return { juce::Decibels::gainToDecibels (peak), juce::Decibels::gainToDecibels ((float) std::sqrt (sumOfSquares / count)), clipped };
    }

    juce::String describeClipping (const Levels& levels)
    {
        if (levels.clippedSamples == 0)
            return {};

        // The plus sign can be fixed text: a clipped sample means a peak above 1.0, so its level
        // is above 0 dB. A peak of 1.12 reads "+1.0 dBFS".
        return "clips: " + juce::String (levels.clippedSamples) + " samples above full scale, peak +" + juce::String (levels.peakDb, 1) + " dBFS";
    }

    juce::String formatSummary (const RenderReport& report)
    {
        const auto seconds = report.numSamples / report.sampleRate;
        // 480000 samples at 48000 Hz last 10 s; processed in 2.5 s, that is 4.0x real time.
        // Without a measured time the speed is given as 0.
        const auto speed = report.processingSeconds > 0.0 ? seconds / report.processingSeconds : 0.0;
        juce::String text;

        text << "input     " << (report.input == juce::File() ? juce::String ("built-in demo") : report.input.getFullPathName()) << "\n";

        // A default File stands for no dry file, which is what planOutputs leaves when there is an
        // input file.
        if (report.dryOutput != juce::File())
            text << "dry       " << report.dryOutput.getFullPathName() << "\n";

        text << "output    " << report.output.getFullPathName() << "\n"
             << "audio     " << (report.channels == 1 ? "mono" : "stereo") << ", " << juce::String (report.sampleRate, 0) << " Hz, "
             << juce::String (seconds, 2) << " s (" << report.numSamples << " samples), blocks of " << report.blockSize << "\n"
             << "model     " << report.modelName << "\n"
             << "latency   " << report.latencySamples << " samples (output not shifted: the dry share is "
             << report.latencySamples << " samples late)\n"
             << "peak      in " << db (report.in.peakDb) << ", out " << db (report.out.peakDb) << "\n"
             << "rms       in " << db (report.in.rmsDb) << ", out " << db (report.out.rmsDb) << "\n";

        if (report.out.clippedSamples > 0)
            text << "warning   output " << describeClipping (report.out) << "\n";

        if (report.modelFaults > 0)
            text << "warning   " << describeModelFaults (report.modelFaults) << "\n";

        text
            << "meters    the window's meters stand at " << meter (report.meterLeft) << " (left) and " << meter (report.meterRight) << " (right) of their travel\n"
            << "speed     " << juce::String (speed, 1) << "x real time (" << juce::String (report.processingSeconds, 3)
            << " s for " << juce::String (seconds, 2) << " s of audio)\n";

        return text;
    }
} // namespace vexo::render
