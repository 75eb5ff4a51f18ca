// What a host rate without a model of its own costs: the whole chain per second of stereo audio at
// 22.05 and 176.4 kHz (the model running at 44.1 and 96 kHz through the resampler) beside the
// native rates nearest to them, and the resampler's round trip alone.

#include "PreparedProcessor.h"
#include "engine/ModelRateConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vexo;

namespace
{
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> oneSecondOfTone (double rate)
    {
        juce::AudioBuffer<float> signal (2, (int) rate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (c + 1) * i / rate));

        return signal;
    }

    /** Times `process (block)` over one second of audio at `rate`; "per_second" is the CPU time one
        second of stereo audio takes. */
    template <typename Process>
    void timeOneSecond (benchmark::State& state, double rate, Process&& process)
    {
        const auto signal = oneSecondOfTone (rate);
        juce::AudioBuffer<float> block (2, blockSize);
        const auto blocks = signal.getNumSamples() / blockSize;

        for (auto _ : state)
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, signal, c, b * blockSize, blockSize);

                process (block);
            }

            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        state.counters["per_second"] = benchmark::Counter ((double) blocks * blockSize / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
} // namespace

/** The whole chain; the argument is the host rate. */
static void chainPerSecondAtRate (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto processor = vexo::benchmarks::preparedProcessor (rate, blockSize);
    juce::MidiBuffer midi;
    state.SetLabel (processor->getSignalChain().isResamplingModels() ? "resampled" : "native");

    timeOneSecond (state, rate, [&] (juce::AudioBuffer<float>& block)
        { processor->processBlock (block, midi); });
}
BENCHMARK (chainPerSecondAtRate)->Arg (22050)->Arg (44100)->Arg (176400)->Arg (192000)->Unit (benchmark::kMillisecond);

/** The resampler's round trip alone, around a model that does nothing; the argument is the host
    rate, the model's rate is the one the bank would choose. */
static void resamplerRoundTripPerSecond (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto modelRate = rate < 44100.0 ? 44100.0 : 96000.0;
    ModelRateConverter converter;
    converter.prepare (rate, modelRate, 0.0, blockSize, 2);

    timeOneSecond (state, rate, [&] (juce::AudioBuffer<float>& block)
        { converter.process (block, [] (juce::AudioBuffer<float>& atModelRate)
              { benchmark::DoNotOptimize (atModelRate.getReadPointer (0)); }); });
}
BENCHMARK (resamplerRoundTripPerSecond)->Arg (22050)->Arg (176400)->Unit (benchmark::kMillisecond);
