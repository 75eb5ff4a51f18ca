// What a listener hears at a host rate the bank has no model for (the rates sample libraries are
// kept at, and the very high ones): the nearest S950 model, run at its own rate through the
// resampler, sounds as it does at that rate, adds no aliases, and arrives exactly as late as the
// latency the host is told.

#include "ProcessorHarness.h"
#include "engine/ModelRateConverter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace vexo;
using namespace vexo::test;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    struct RatePair
    {
        double host;
        double model;
    };

    const RatePair resampledRates[]{
        { 8000.0, 44100.0 },
        { 11025.0, 44100.0 },
        { 16000.0, 44100.0 },
        { 22050.0, 44100.0 },
        { 32000.0, 44100.0 },
        { 64000.0, 48000.0 },
        { 176400.0, 96000.0 },
        { 384000.0, 96000.0 },
    };

    using Signal = std::vector<float>;

    Signal whiteNoise (size_t length, float rms, unsigned seed)
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> gauss (0.0f, rms);
        Signal s (length);

        for (auto& v : s)
            v = gauss (random);

        return s;
    }

    /** A sum of tones from 20 Hz to `topHz` with random phases: noise that holds nothing above `topHz`. */
    Signal bandLimitedNoise (double rate, double topHz, size_t length, float rms)
    {
        std::mt19937 random (99);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * pi);
        std::vector<double> sum (length, 0.0);
        const int tones = 300;

        for (int k = 0; k < tones; ++k)
        {
            const auto w = 2.0 * pi * (20.0 + (topHz - 20.0) * (k + 0.5) / tones) / rate;
            const auto p = phase (random);

            for (size_t i = 0; i < length; ++i)
                sum[i] += std::sin (w * (double) i + p);
        }

        const auto scale = rms / std::sqrt (tones / 2.0); // the tones' powers add
        Signal s (length);

        for (size_t i = 0; i < length; ++i)
            s[i] = (float) (sum[i] * scale);

        return s;
    }

    double rms (const float* s, size_t length)
    {
        double energy = 0.0;

        for (size_t i = 0; i < length; ++i)
            energy += (double) s[i] * s[i];

        return std::sqrt (energy / (double) length);
    }

    /** Runs `input` through ModelRateConverter in blocks of varying size, with a "model" that only
        delays by the machine's converter latency, so the round trip should give the input back. */
    Signal roundTrip (const RatePair& rates, const Signal& input, int& latency)
    {
        constexpr int largestBlock = 512;
        ModelRateConverter converter;
        converter.prepare (rates.host, rates.model, 0.0, largestBlock, 1);
        latency = converter.getLatencySamples();

        std::array<float, ModelRateConverter::modelLatency> held{};
        Signal output (input.size());
        juce::AudioBuffer<float> block (1, largestBlock);
        const int sizes[]{ 512, 1, 37, 300, 64, 511 };

        for (size_t start = 0, k = 0; start < input.size(); ++k)
        {
            const auto n = (int) std::min<size_t> ((size_t) sizes[k % std::size (sizes)], input.size() - start);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 1, n);
            view.copyFrom (0, 0, input.data() + start, n);

            converter.process (view, [&held] (juce::AudioBuffer<float>& atModelRate)
                {
                                   auto* s = atModelRate.getWritePointer (0);

                                   for (int i = 0; i < atModelRate.getNumSamples(); ++i)
                                   {
                                       const auto x = s[i];
                                       s[i] = held[1];
                                       held = { x, held[0] };
                                   } });

            std::copy (view.getReadPointer (0), view.getReadPointer (0) + n, output.begin() + (long) start);
            start += (size_t) n;
        }

        return output;
    }

    /** Average power per FFT bin over half-overlapping frames under a 4-term Blackman-Harris
        window, whose side lobes (-92 dB) hide nothing a fold-back could leave. */
    std::vector<double> powerSpectrum (const float* s, size_t length, int order)
    {
        const auto size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<double> power ((size_t) size / 2 + 1, 0.0);
        std::vector<float> frame ((size_t) size * 2);

        for (size_t start = 0; start + (size_t) size <= length; start += (size_t) size / 2)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);

            for (int i = 0; i < size; ++i)
            {
                const auto x = 2.0 * pi * i / size;
                frame[(size_t) i] = s[start + (size_t) i] * (float) (0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x));
            }

            fft.performFrequencyOnlyForwardTransform (frame.data());

            for (size_t b = 0; b < power.size(); ++b)
                power[b] += (double) frame[b] * frame[b];
        }

        return power;
    }

    /** Renders `input` on both channels through a settled processor at default settings but those
        given, and returns the left channel. */
    Signal render (double rate, const Signal& input, std::initializer_list<std::pair<const char*, float>> settings = {}, int* latency = nullptr, bool withoutModels = false)
    {
        ProcessorHarness host (rate, 512);

        for (const auto& [id, value] : settings)
            setPlain (*host.processor, id, value);

        if (withoutModels)
            host.bypassModels();

        host.prepareSettled();

        if (latency != nullptr)
            *latency = host.processor->getLatencySamples();

        juce::AudioBuffer<float> buffer (2, (int) input.size());

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data(), (int) input.size());

        host.processInBlocks (buffer, 512);
        return Signal (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }

    /** The output's gain against the input, in dB, over [lowHz, highHz). */
    double bandGainDb (double rate, const Signal& input, const Signal& output, double lowHz, double highHz)
    {
        // Bins of at most 12 Hz, so the lowest octave holds several.
        const auto order = (int) std::ceil (std::log2 (rate / 12.0));
        const auto skip = (size_t) (0.25 * rate); // the DC blocker and the model settle
        const auto in = powerSpectrum (input.data() + skip, input.size() - skip, order);
        const auto out = powerSpectrum (output.data() + skip, output.size() - skip, order);
        const auto binHz = rate / (1 << order);
        double a = 0.0, b = 0.0;

        for (size_t k = 0; k < in.size(); ++k)
            if (k * binHz >= lowHz && k * binHz < highHz)
            {
                a += in[k];
                b += out[k];
            }

        return 10.0 * std::log10 (b / a);
    }
} // namespace

TEST (Resampler, RoundTripGivesTheBandBackExactlyAsLateAsItsLatency)
{
    for (const auto& rates : resampledRates)
    {
        SCOPED_TRACE (juce::String (rates.host) + " Hz through " + juce::String (rates.model) + " Hz");

        // Content up to 0.4 of the lower rate, where the pass band is flat.
        const auto top = 0.4 * std::min (rates.host, rates.model);
        const auto input = bandLimitedNoise (rates.host, top, (size_t) (0.3 * rates.host), 0.3f);
        int latency = 0;
        const auto output = roundTrip (rates, input, latency);

        ASSERT_GT (latency, 0);
        EXPECT_LT (latency / rates.host, 0.011) << "latency " << latency;

        Signal error (input.size() - (size_t) latency);

        for (size_t i = 0; i < error.size(); ++i)
            error[i] = output[i + (size_t) latency] - input[i];

        const auto skip = (size_t) (rates.host * 0.01);
        const auto errorDb = 20.0 * std::log10 (rms (error.data() + skip, error.size() - skip) / rms (input.data() + skip, input.size() - skip));
        EXPECT_LT (errorDb, -60.0) << "one sample off would be about -10 dB";
    }
}

TEST (Resampler, NothingAboveTheLowerNyquistFoldsBack)
{
    // Tones just above the lower rate's Nyquist frequency, where the filter must already be 90 dB
    // down: going down they would fold into the band, going up their images would.
    struct Case
    {
        int from, to;
        double toneShareOfLowerRate;
    };

    const Case cases[]{
        { 96000, 44100, 0.5 },
        { 96000, 44100, 0.6 },
        { 176400, 96000, 0.52 },
        { 44100, 8000, 0.55 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + ", tone at " + juce::String (c.toneShareOfLowerRate) + " of the lower rate");
        const auto hz = c.toneShareOfLowerRate * std::min (c.from, c.to);
        Signal tone ((size_t) c.from / 2);

        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * (float) std::sin (2.0 * pi * hz * (double) i / c.from);

        Resampler resampler;
        resampler.prepare (c.from, c.to, 0.0, (int) tone.size());
        resampler.push (tone.data(), (int) tone.size());
        Signal out ((size_t) resampler.available());
        resampler.pull (out.data(), (int) out.size());

        const auto skip = out.size() / 4; // past the start, where the stream begins from silence
        const auto leakDb = 20.0 * std::log10 (rms (out.data() + skip, out.size() - skip) / (0.5 / std::sqrt (2.0)));
        EXPECT_LT (leakDb, -85.0);
    }
}

TEST (ResampledRates, EachRateSoundsLikeItsModelAtTheModelsOwnRate)
{
    // The model's part of the response: the whole chain's against the chain's with the models
    // left out. The chain's own filters follow the host's rate by design (the anti-alias low-pass
    // sits at a third of it), so comparing whole chains would measure them, not the machine.
    const auto seconds = 1.5;

    const auto modelGainDb = [seconds] (double rate, double lowHz, double highHz)
    {
        const auto input = whiteNoise ((size_t) (seconds * rate), 0.1f, 5);
        const auto whole = render (rate, input);
        const auto withoutModels = render (rate, input, {}, nullptr, true);
        return bandGainDb (rate, input, whole, lowHz, highHz) - bandGainDb (rate, input, withoutModels, lowHz, highHz);
    };

    for (const auto& rates : resampledRates)
    {
        SCOPED_TRACE (juce::String (rates.host) + " Hz, S950 at " + juce::String (rates.model) + " Hz");

        // Octave bands up to 0.4 of the rate; above the model's own band there is nothing to match.
        const auto top = 0.4 * std::min (rates.host, rates.model);

        for (auto high = top; high / 2.0 >= 100.0; high /= 2.0)
        {
            const auto resampled = modelGainDb (rates.host, high / 2.0, high);
            const auto native = modelGainDb (rates.model, high / 2.0, high);
            EXPECT_NEAR (resampled, native, 1.5) << "band " << high / 2.0 << " - " << high << " Hz";
        }
    }
}

TEST (ResampledRates, StepsOfASweptSineFoldBackNoMoreThanTheMachineItself)
{
    // The processed path at default settings, fully wet, for tones across the model's band (up to
    // the resampler's pass-band edge): the strongest fold-back, anything in the output that is
    // neither the tone nor one of its own harmonics below Nyquist, against the tone.
    constexpr int order = 14;

    const auto foldBackDb = [] (double rate, double hz, double& where)
    {
        Signal tone ((size_t) (0.25 * rate) + (1 << order));

        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * (float) std::sin (2.0 * pi * hz * (double) i / rate);

        const auto out = render (rate, tone);
        const auto spectrum = powerSpectrum (out.data() + out.size() - (1 << order), 1 << order, order);
        const auto binHz = rate / (1 << order);

        const auto nearHarmonic = [&] (size_t bin)
        {
            for (int k = 1; k * hz < rate / 2.0; ++k)
                if (std::abs ((double) bin * binHz - k * hz) <= 8.0 * binHz)
                    return true;

            return false;
        };

        double tonePower = 0.0, worst = 0.0;

        // From 200 Hz up: below it, at 176.4 kHz and above, sits the chain's own low-frequency
        // residue (about 60 dB under the tone with the models left out), which is no fold-back.
        for (auto b = (size_t) std::ceil (200.0 / binHz); b < spectrum.size(); ++b)
        {
            if (std::abs ((double) b * binHz - hz) <= 8.0 * binHz)
                tonePower = std::max (tonePower, spectrum[b]);
            else if (! nearHarmonic (b) && spectrum[b] > worst)
            {
                worst = spectrum[b];
                where = (double) b * binHz;
            }
        }

        return 10.0 * std::log10 (worst / tonePower);
    };

    for (const auto& rates : resampledRates)
        for (const auto share : { 0.03, 0.11, 0.23, 0.31, 0.37, 0.42 })
        {
            const auto hz = share * std::min (rates.host, rates.model);
            SCOPED_TRACE (juce::String (rates.host) + " Hz, tone at " + juce::String (hz, 0) + " Hz");
            double where = 0.0;
            const auto resampled = foldBackDb (rates.host, hz, where);

            if (rates.host < rates.model)
            {
                // The model's harmonics beyond the host's band never come back: the return
                // conversion removes them before they could fold.
                EXPECT_LT (resampled, -60.0) << "at " << where << " Hz";
            }
            else
            {
                // A model run at its own rate folds back its own harmonics beyond its Nyquist
                // frequency, as it does when the host runs at that rate; the resampler adds none
                // (its own fold-back is 90 dB down). The chain's filters before the model are a
                // little more open at the higher rate, hence the margin.
                double nativeWhere = 0.0;
                const auto native = foldBackDb (rates.model, hz, nativeWhere);
                EXPECT_LT (resampled, std::max (-60.0, native + 6.0)) << "at " << where << " Hz; at the model's rate " << native << " dB at " << nativeWhere << " Hz";
            }
        }
}

TEST (ResampledRates, TheDryPathIsExactlyAsLateAsTheLatencyTheHostIsTold)
{
    for (const auto& rates : resampledRates)
    {
        SCOPED_TRACE (juce::String (rates.host) + " Hz");
        const auto input = whiteNoise ((size_t) (0.2 * rates.host), 0.2f, 11);
        int latency = 0;
        const auto dryOnly = render (rates.host, input, { { "drymixKnob", 0.0f } }, &latency);

        EXPECT_GT (latency, 2);

        for (size_t i = 0; i + (size_t) latency < input.size(); ++i)
            ASSERT_EQ (dryOnly[i + (size_t) latency], input[i]) << "sample " << i;
    }
}
