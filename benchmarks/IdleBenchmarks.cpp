// What an instance on a silent track costs beside one that plays: per second of stereo audio, at
// native rates and at a rate whose model runs through the resampler, with the chain resting on
// silence (as shipped) and computing every sample (as before it rested).

#include "PreparedProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vexo;

namespace
{
    constexpr int blockSize = 512;

    /** Times blocks of `signal` (one second at `rate`), after `warmUp` blocks of it that bring the
        chain to where a track has been playing it for a while; "per_second" is the CPU time one
        second of stereo audio takes. */
    void timeInstance (benchmark::State& state, double rate, bool restsOnSilence, bool silent)
    {
        const auto processor = vexo::benchmarks::preparedProcessor (rate, blockSize);
        processor->getSignalChain().setRestsOnSilence (restsOnSilence);
        juce::MidiBuffer midi;

        juce::AudioBuffer<float> signal (2, (int) rate);
        signal.clear();

        for (int c = 0; c < 2 && ! silent; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (c + 1) * i / rate));

        juce::AudioBuffer<float> block (2, blockSize);
        const auto blocks = signal.getNumSamples() / blockSize;

        const auto playSecond = [&]
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, signal, c, b * blockSize, blockSize);

                processor->processBlock (block, midi);
            }
        };

        // A second of the signal first: a silent track has fallen silent, its tails have died away.
        playSecond();

        for (auto _ : state)
        {
            playSecond();
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        state.counters["per_second"] = benchmark::Counter ((double) blocks * blockSize / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
} // namespace

/** A playing instance: a stereo tone. The argument is the host rate. */
static void playingInstance (benchmark::State& state)
{
    timeInstance (state, (double) state.range (0), true, false);
}
BENCHMARK (playingInstance)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (22050)->Unit (benchmark::kMillisecond);

/** A silent instance; the second argument is 1 when it rests on silence, 0 when it computes every
    sample. */
static void silentInstance (benchmark::State& state)
{
    timeInstance (state, (double) state.range (0), state.range (1) != 0, true);
}
BENCHMARK (silentInstance)->ArgsProduct ({ { 44100, 48000, 96000, 22050 }, { 1, 0 } })->Unit (benchmark::kMillisecond);

/** The first 64-sample block of sound after a silence long enough to rest: it pays for waking the
    models (at most SilenceCycle::longestPeriod steps each). Compare with playingBlockOf64. */
static void firstBlockAfterSilence (benchmark::State& state)
{
    const auto processor = vexo::benchmarks::preparedProcessor (48000.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 64);

    for (auto _ : state)
    {
        state.PauseTiming();

        for (int b = 0; b < 150; ++b)
        {
            block.clear();
            processor->processBlock (block, midi);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                block.setSample (c, i, 0.4f * (float) std::sin (0.05 * i * (c + 1)));

        state.ResumeTiming();
        processor->processBlock (block, midi);
    }
}
BENCHMARK (firstBlockAfterSilence)->Unit (benchmark::kMicrosecond);

/** A 64-sample block of sound in the middle of sound. */
static void playingBlockOf64 (benchmark::State& state)
{
    const auto processor = vexo::benchmarks::preparedProcessor (48000.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 64);
    auto phase = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                block.setSample (c, i, 0.4f * (float) std::sin (0.05 * (phase + i) * (c + 1)));

        phase += 64;
        processor->processBlock (block, midi);
    }
}
BENCHMARK (playingBlockOf64)->Unit (benchmark::kMicrosecond);
