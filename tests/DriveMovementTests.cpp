// What a listener hears while Drive moves: the level after the machine model follows the drive as
// it glides, so a turn of the knob, automation, a preset or a restored project never brings a
// surge louder than where the move starts or ends.

#include "ProcessorHarness.h"
#include "ProcessorTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vexo;
using namespace vexo::test;

namespace
{
    // Also the automation step, since render() sets the drive once per block: about 5.3 ms at 48
    // kHz.
    constexpr int blockSize = 256;
    constexpr double moveAtSeconds = 1.0;
    // Leaves a second before the move and, when a one-second ramp ends at 2 s, another second
    // after it.
    constexpr double renderSeconds = 3.0;

    /** Programme-like material: a bass line, a chord and a noise hit every quarter second. */
    juce::AudioBuffer<float> material (double rate)
    {
        const auto n = (int) (renderSeconds * rate);
        juce::AudioBuffer<float> buffer (2, n);
        // The fixed seed makes each call at one rate return identical samples. Comparing a moved
        // render with a steady one window by window depends on that.
        juce::Random random (7);

        for (int i = 0; i < n; ++i)
        {
            const auto t = i / rate;
            const auto beat = std::fmod (t, 0.25);
            // The noise falls to about 37 % after 25 ms and has practically gone when the next hit
            // starts at 250 ms.
            const auto hit = (float) std::exp (-beat * 40.0) * (random.nextFloat() * 2.0f - 1.0f);
            const auto tone = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t) + 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t) + 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 659.3 * t);

            // The channels share the noise, but the right one carries the tones a tenth lower, so
            // the two are not copies of each other.
            buffer.setSample (0, i, (float) tone + 0.3f * hit);
            buffer.setSample (1, i, (float) tone * 0.9f + 0.3f * hit);
        }

        return buffer;
    }

    enum class Move
    {
        jump,
        oneSecondRamp
    };

    /** Renders the material settled at `fromDrive`, moving to `toDrive` at moveAtSeconds. */
    juce::AudioBuffer<float> render (double rate, bool autoGainOn, float dryMix, float fromDrive, float toDrive, Move move)
    {
        // The parameters are set before prepareSettled(), so the starting drive is in place when
        // the host prepares.
        ProcessorHarness host (rate, blockSize);
        setPlain (*host.processor, "autoGainButton", autoGainOn ? 1.0f : 0.0f);
        setPlain (*host.processor, "drymixKnob", dryMix);
        setPlain (*host.processor, "driveKnob", fromDrive);
        host.prepareSettled();

        auto signal = material (rate);
        const auto moveStart = (int) (moveAtSeconds * rate);
        const auto rampLength = (int) rate;

        vexo::processInBlocks (signal, blockSize, [&] (juce::AudioBuffer<float>& block, int start)
            {
                // Only whole blocks are moved. At 48 kHz the move is due at sample 48000, which
                // falls inside a block, so it starts with the next one, at 48128.
                if (start >= moveStart)
                {
                    // Automation as a host sends it: one value per block.
                    const auto progress = move == Move::jump ? 1.0f : juce::jmin (1.0f, (float) (start - moveStart) / (float) rampLength);
                    setPlain (*host.processor, "driveKnob", fromDrive + (toDrive - fromDrive) * progress);
                }

                host.process (block);
                return true; });

        return signal;
    }

    /** RMS of both channels over 50 ms windows, in dB. */
    std::vector<double> shortTermLevels (const juce::AudioBuffer<float>& signal, double rate)
    {
        const auto window = (int) (0.05 * rate);
        std::vector<double> levels;

        // A remainder shorter than one window is dropped. Three seconds give 60 windows at each of
        // the rates tested.
        for (int start = 0; start + window <= signal.getNumSamples(); start += window)
        {
            double sum = 0.0;

            for (int c = 0; c < signal.getNumChannels(); ++c)
                for (int i = start; i < start + window; ++i)
                    sum += (double) signal.getSample (c, i) * signal.getSample (c, i);

            // The tiny offset keeps the logarithm finite: digital silence reads as -200 dB.
            levels.push_back (10.0 * std::log10 (sum / (window * signal.getNumChannels()) + 1.0e-20));
        }

        return levels;
    }

    // Reads channels 0 and 1 directly, so the signal must be stereo.
    float peakOf (const juce::AudioBuffer<float>& signal)
    {
        return juce::jmax (signal.getMagnitude (0, 0, signal.getNumSamples()), signal.getMagnitude (1, 0, signal.getNumSamples()));
    }
} // namespace

// Each of the 12 combinations of rate, AutoGain and Dry Mix takes two steady renders as references
// and four moving ones. A move is held against the louder reference in the same window, because
// the material itself changes level from window to window.
TEST (DriveMovement, LevelNeverRisesAboveWhereTheMoveStartsOrEnds)
{
    const auto minimum = 0.15f;
    const auto maximum = 1.0f;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto autoGainOn : { false, true })
            for (const auto dryMix : { 100.0f, 50.0f })
            {
                // With the same drive at both ends the move changes nothing, which makes this a
                // steady render.
                const auto atMinimum = render (rate, autoGainOn, dryMix, minimum, minimum, Move::jump);
                const auto atMaximum = render (rate, autoGainOn, dryMix, maximum, maximum, Move::jump);
                const auto minimumLevels = shortTermLevels (atMinimum, rate);
                const auto maximumLevels = shortTermLevels (atMaximum, rate);
                const auto loudestPeak = juce::jmax (peakOf (atMinimum), peakOf (atMaximum));

                const struct
                {
                    const char* what;
                    float from, to;
                    Move move;
                } moves[]{
                    { "minimum to maximum at once", minimum, maximum, Move::jump },
                    { "maximum to minimum at once", maximum, minimum, Move::jump },
                    { "minimum to maximum over 1 s", minimum, maximum, Move::oneSecondRamp },
                    { "maximum to minimum over 1 s", maximum, minimum, Move::oneSecondRamp },
                };

                for (const auto& m : moves)
                {
                    SCOPED_TRACE (juce::String (m.what) + " at " + juce::String (rate) + " Hz, AutoGain " + (autoGainOn ? "on" : "off") + ", Dry Mix " + juce::String (dryMix));
                    const auto moved = render (rate, autoGainOn, dryMix, m.from, m.to, m.move);
                    const auto levels = shortTermLevels (moved, rate);
                    // Far below any rise the levels can give, so the first window always replaces
                    // it.
                    auto worstRise = -1000.0;
                    size_t worstWindow = 0;

                    for (size_t w = 0; w < levels.size(); ++w)
                    {
                        // The indices match because each render at one rate has the same length
                        // and so the same number of windows.
                        const auto rise = levels[w] - juce::jmax (minimumLevels[w], maximumLevels[w]);

                        if (rise > worstRise)
                        {
                            worstRise = rise;
                            worstWindow = w;
                        }
                    }

                    EXPECT_LE (worstRise, 1.0) << "50 ms window " << worstWindow << " (" << worstWindow * 0.05 << " s) is louder than both steady renders";
                    // Catches a short spike that a 50 ms average would hide. The limit is the
                    // loudest peak of either whole steady render plus 1 dB, a factor of about
                    // 1.12.
                    EXPECT_LE (peakOf (moved), loudestPeak * juce::Decibels::decibelsToGain (1.0f));
                }
            }
}
