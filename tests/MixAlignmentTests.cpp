// What a listener hears when blending the machine with the dry signal through the Dry Mix knob:
// the processed path must arrive in phase and in time with the dry path (the input 2 samples
// late, which is the latency the host compensates), or the blend cancels and thins the sound.
// These run the real embedded models at every rate they serve.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

using namespace vexo;

using namespace vexo::test;

namespace
{
    constexpr int blockSize = 512;
    constexpr double seconds = 0.6;
    constexpr double settleSeconds = 0.2; // the DC and tone high-passes settle; then measure

    struct Rate
    {
        double hz;
        double expectedLag; // processed path against the dry path, in samples
    };

    // The machine's filters, the chain's own low-passes and the model's whole-sample converter
    // latency put the processed path this close to the dry path (tools/train/alignment.py). At
    // 192 kHz the SP1200 voicing's low-pass alone takes about 3 samples, more than the 2 of latency.
    // At a rate without a model of its own the nearest S950 model runs through the resampler, which
    // takes the model's offset at its own rate back to the nearest host sample; what is left was
    // measured the same way, and stays within a quarter of a sample.
    const Rate rates[]{ { 44100.0, -0.15 }, { 48000.0, 0.02 }, { 88200.0, 0.37 }, { 96000.0, 0.61 }, { 192000.0, 4.6 },
                        { 8000.0, 0.19 }, { 22050.0, 0.06 }, { 32000.0, -0.05 }, { 64000.0, 0.08 }, { 176400.0, -0.10 }, { 384000.0, -0.23 } };
    constexpr double lagTolerance = 0.3;

    struct Setting
    {
        const char* label;
        std::map<juce::String, float> values;
        double levelWindowDb;
    };

    // Default settings, a hot drive, and the fold to mono (monoButton off).
    const Setting settings[]{
        { "defaults", {}, 1.5 },
        { "drive 1.0", { { "driveKnob", 1.0f } }, 3.0 },
        { "mono fold", { { "monoButton", 0.0f } }, 1.5 },
    };

    using Signal = std::vector<float>;

    Signal sine (double rate, double hz, float amplitude)
    {
        Signal s ((size_t) (rate * seconds));

        for (size_t i = 0; i < s.size(); ++i)
            s[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);

        return s;
    }

    /** Noise with a flat spectrum from 50 Hz to `topHz`: many tones with random phases. */
    Signal bandLimitedNoise (double rate, double topHz, float rms)
    {
        std::mt19937 random (1234);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * juce::MathConstants<double>::pi);
        const int tones = 400;
        std::vector<double> sum ((size_t) (rate * seconds), 0.0);

        for (int k = 0; k < tones; ++k)
        {
            const auto hz = 50.0 + (topHz - 50.0) * (k + 0.5) / tones;
            const auto p = phase (random);

            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate + p);
        }

        double energy = 0.0;

        for (auto v : sum)
            energy += v * v;

        const auto scale = rms / std::sqrt (energy / (double) sum.size());
        Signal s (sum.size());

        for (size_t i = 0; i < s.size(); ++i)
            s[i] = (float) (sum[i] * scale);

        return s;
    }

    /** Renders `input` (the same on both channels) at `rate` with `setting` and the given Dry Mix,
        and returns the left channel after the settling time. */
    Signal render (double rate, const Setting& setting, float dryMix, const Signal& input)
    {
        ProcessorHarness host (rate, blockSize);

        for (const auto& [id, value] : setting.values)
            setPlain (*host.processor, id, value);

        setPlain (*host.processor, "drymixKnob", dryMix);
        host.prepareSettled();

        juce::AudioBuffer<float> buffer (2, (int) input.size());

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data(), (int) input.size());

        host.processInBlocks (buffer, blockSize);

        const auto skip = (int) (rate * settleSeconds);
        return Signal (buffer.getReadPointer (0) + skip, buffer.getReadPointer (0) + buffer.getNumSamples());
    }

    double levelDb (const Signal& s)
    {
        double energy = 0.0;

        for (auto v : s)
            energy += (double) v * v;

        return 10.0 * std::log10 (energy / (double) s.size());
    }

    /** Normalised cross-correlation of `late` against `early` at a whole-sample lag. */
    double correlation (const Signal& early, const Signal& late, int lag)
    {
        const int margin = 16;
        double product = 0.0, a = 0.0, b = 0.0;

        for (int i = margin; i < (int) early.size() - margin; ++i)
        {
            const double x = early[(size_t) i], y = late[(size_t) (i + lag)];
            product += x * y;
            a += x * x;
            b += y * y;
        }

        return product / std::sqrt (a * b);
    }

    /** The lag in samples (to a fraction, by fitting a parabola through the peak) at which the
        processed path best matches the dry path; positive when the processed path is later. */
    double peakLag (const Signal& dry, const Signal& processed)
    {
        int best = 0;

        for (int lag = -12; lag <= 12; ++lag)
            if (correlation (dry, processed, lag) > correlation (dry, processed, best))
                best = lag;

        const auto left = correlation (dry, processed, best - 1);
        const auto centre = correlation (dry, processed, best);
        const auto right = correlation (dry, processed, best + 1);
        return best + 0.5 * (left - right) / (left - 2.0 * centre + right);
    }

    /** The top of the band where the machine leaves the level and phase of a sound alone enough to
        blend: its voicings roll off from 10 kHz (S950) and 7 kHz (SP1200) on, and above that the
        processed path is quieter and later than the dry path by design. At the lowest rates the
        chain's anti-alias low-pass, at a third of the rate, bounds it first. */
    double blendBandTopHz (double rate)
    {
        return std::min (0.2 * rate, rate >= 192000.0 ? 5000.0 : 8000.0);
    }
} // namespace

TEST (MixAlignment, ProcessedPathIsInPhaseAndInTimeWithTheDryPath)
{
    for (const auto& [rate, expectedLag] : rates)
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + setting.label);
            const auto noise = bandLimitedNoise (rate, blendBandTopHz (rate), 0.15f);
            const auto dry = render (rate, setting, 0.0f, noise);
            const auto processed = render (rate, setting, 100.0f, noise);

            // Upside down would be near -1; a model a whole sample off would miss the lag by 1.
            EXPECT_GE (correlation (dry, processed, 0), 0.9);
            EXPECT_NEAR (peakLag (dry, processed), expectedLag, lagTolerance);
        }
}

TEST (MixAlignment, BlendKeepsTheLevelAcrossTheDryMixKnob)
{
    for (const auto& each : rates)
        for (const auto& setting : settings)
            for (const auto hz : { 50.0, 100.0, 300.0, 1000.0, 3000.0, blendBandTopHz (each.hz) })
            {
                const auto rate = each.hz;

                if (hz > blendBandTopHz (rate))
                    continue;

                SCOPED_TRACE (juce::String (rate) + " Hz, " + setting.label + ", " + juce::String (hz) + " Hz sine");
                const auto input = sine (rate, hz, 0.5f);
                const auto dryOnly = levelDb (render (rate, setting, 0.0f, input));
                const auto processedOnly = levelDb (render (rate, setting, 100.0f, input));

                for (const auto mix : { 25.0f, 50.0f, 75.0f })
                {
                    const auto blended = levelDb (render (rate, setting, mix, input));
                    EXPECT_NEAR (blended, dryOnly, setting.levelWindowDb) << "Dry Mix " << mix;
                    EXPECT_NEAR (blended, processedOnly, setting.levelWindowDb) << "Dry Mix " << mix;
                }
            }
}
