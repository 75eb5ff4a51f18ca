#include "PreparedProcessor.h"
#include "SettledPreparation.h"
#include "engine/InputSanitiser.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vexo;

namespace
{
    constexpr double benchmarkRate = 48000.0;
    constexpr int secondsOfAudio = 2;

    void reportPerSample (benchmark::State& state, int64_t samplesPerIteration)
    {
        // Per stereo frame (seconds, shown with an SI prefix: "266n" is 266 ns) and x real time.
        state.counters["per_frame"] = benchmark::Counter ((double) samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter ((double) samplesPerIteration / benchmarkRate, benchmark::Counter::kIsIterationInvariantRate);
    }

    /** Two seconds of a stereo test tone; each block copies its slice, as a host's buffer would arrive. */
    juce::AudioBuffer<float> makeTestSignal()
    {
        juce::AudioBuffer<float> signal (2, (int) benchmarkRate * secondsOfAudio);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, 0.4f * std::sin (0.031f * (float) i * (float) (c + 1)));

        return signal;
    }

    void copySlice (const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& block, int blockIndex)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal, c, blockIndex * block.getNumSamples(), block.getNumSamples());
    }

    /** Times `process (block)` over the test signal in blocks of the benchmark's argument, each
        block copied in first as a host's buffer would arrive. */
    template <typename Process>
    void timeBlocks (benchmark::State& state, Process&& process)
    {
        const auto blockSize = (int) state.range (0);
        const auto signal = makeTestSignal();
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto blocksPerIteration = (int) (benchmarkRate * secondsOfAudio) / blockSize;

        for (auto _ : state)
        {
            for (int b = 0; b < blocksPerIteration; ++b)
            {
                copySlice (signal, buffer, b);
                process (buffer);
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportPerSample (state, (int64_t) blocksPerIteration * blockSize);
    }
} // namespace

/** The whole chain at 48 kHz stereo, per stereo frame. */
static void processBlockStereo (benchmark::State& state)
{
    const auto processor = vexo::benchmarks::preparedProcessor (benchmarkRate, (int) state.range (0));
    juce::MidiBuffer midi;

    timeBlocks (state, [&] (juce::AudioBuffer<float>& block)
        { processor->processBlock (block, midi); });
}
BENCHMARK (processBlockStereo)->Arg (1)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);

/** The check that silences samples which cannot be sound, alone: the share of the chain above
    that every block pays for it. */
static void inputSanitiserStereo (benchmark::State& state)
{
    timeBlocks (state, [] (juce::AudioBuffer<float>& block)
        {
            for (int c = 0; c < 2; ++c)
                vexo::silenceUnplayableSamples (block.getWritePointer (c), block.getNumSamples()); });
}
BENCHMARK (inputSanitiserStereo)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);

/** The two model steps alone, run as the chain runs them: the chain's floor. */
static void modelStepsStereo (benchmark::State& state)
{
    const auto processor = vexo::benchmarks::preparedProcessor (benchmarkRate, (int) state.range (0));
    auto& left = *processor->getModels().active (0);
    auto& right = *processor->getModels().active (1);

    timeBlocks (state, [&] (juce::AudioBuffer<float>& block)
        { MachineModel::processSamplesPair (left, block.getWritePointer (0), right, block.getWritePointer (1), block.getNumSamples()); });
}
BENCHMARK (modelStepsStereo)->Arg (1)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);

/** Building a processor (all model documents parsed into both banks) is what a host pays each
    time the plug-in is added to a track. */
static void processorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<VexoProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond);

/** What a batch render pays per file before the file's audio: a processor built and prepared as a
    host that has been playing silence has it (a second of silence run through it at 48 kHz). */
static void processorSettledForAFile (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<VexoProcessor>();
        processor->setRateAndBufferSizeDetails (benchmarkRate, 512);
        vexo::prepareSettled (*processor, benchmarkRate, 512);
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (processorSettledForAFile)->Unit (benchmark::kMillisecond);

/** Opening a project with 50 instances, as a host does it on its message thread: each instance
    built, given its saved state and prepared. */
static void openingAProjectOf50Instances (benchmark::State& state)
{
    juce::MemoryBlock saved;
    {
        VexoProcessor original;
        original.getParameterTree().getParameter ("driveKnob")->setValueNotifyingHost (0.7f);
        original.getStateInformation (saved);
    }

    std::vector<std::unique_ptr<VexoProcessor>> project;

    for (auto _ : state)
    {
        for (int i = 0; i < 50; ++i)
        {
            auto processor = std::make_unique<VexoProcessor>();
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
            processor->setRateAndBufferSizeDetails (benchmarkRate, 512);
            processor->prepareToPlay (benchmarkRate, 512);
            project.push_back (std::move (processor));
        }

        state.PauseTiming();
        project.clear();
        state.ResumeTiming();
    }
}
BENCHMARK (openingAProjectOf50Instances)->Unit (benchmark::kMillisecond);
