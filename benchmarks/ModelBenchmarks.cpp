// The LSTM step is the product's dominant cost (two per stereo sample). These time the
// single-input model over 10 s of 48 kHz audio in 512-sample blocks, one channel and two, with the
// instruction set the product chooses, with each instruction set on its own, and a plain scalar
// reference of the same step (tests/ScalarReferenceLSTM.h) in the same run.
//
// Counters: "per_sample" (one channel) or "per_frame" (stereo) is CPU time per sample or frame,
// shown with an SI prefix (n = ns); "x_realtime" is seconds of audio per CPU second.
//
// Targets on the project machine (AMD EPYC, AVX-512): <= 150 ns per sample for one channel,
// <= 280 ns per stereo frame.

#include "FixtureModel.h"
#include "models/ModelKernels.h"

#include "../tests/ScalarReferenceLSTM.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

using namespace vexo;

namespace
{
    constexpr int sampleRate = 48000;
    constexpr int seconds = 10;
    constexpr int numSamples = sampleRate * seconds;
    constexpr int blockSize = 512;

    /** 10 s of a sine mix with some noise, at the level the chain feeds the model. */
    const std::vector<float>& testSignal()
    {
        static const std::vector<float> signal = []
        {
            std::vector<float> s ((size_t) numSamples);
            juce::Random random (42);
            for (size_t i = 0; i < s.size(); ++i)
            {
                const double t = (double) i / sampleRate;
                s[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t) + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t) + 0.05 * (random.nextDouble() * 2.0 - 1.0));
            }
            return s;
        }();
        return signal;
    }

    void setCounters (benchmark::State& state, const char* perName)
    {
        state.counters[perName] = benchmark::Counter ((double) numSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter ((double) seconds, benchmark::Counter::kIsIterationInvariantRate);
    }

    template <typename Process>
    void forEachBlock (Process&& process)
    {
        for (int offset = 0; offset < numSamples; offset += blockSize)
            process (offset, std::min (blockSize, numSamples - offset));
    }
} // namespace

/** Runs `process (samples, n)` block by block over the test signal, one channel. */
template <typename Process>
static void runOneChannel (benchmark::State& state, const char* label, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    std::vector<float> buffer ((size_t) numSamples);
    state.SetLabel (label);

    for (auto _ : state)
    {
        buffer = testSignal();
        forEachBlock ([&] (int offset, int n)
            { process (buffer.data() + offset, n); });
        benchmark::DoNotOptimize (buffer.data());
    }
    setCounters (state, "per_sample");
}

/** Runs `process (left, right, n)` block by block over the test signal on both channels. */
template <typename Process>
static void runStereo (benchmark::State& state, const char* label, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);
    state.SetLabel (label);

    for (auto _ : state)
    {
        l = testSignal();
        r = testSignal();
        forEachBlock ([&] (int offset, int n)
            { process (l.data() + offset, r.data() + offset, n); });
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    setCounters (state, "per_frame");
}

/** The kernel table of the instruction set named by the benchmark's argument, or null after
    marking the run as skipped. */
static const vexo::models::kernels::Table* kernelsFor (benchmark::State& state)
{
    const auto* table = vexo::models::kernels::tableFor ((vexo::models::kernels::Isa) state.range (0));

    if (table == nullptr)
        state.SkipWithError ("instruction set not available on this CPU");

    return table;
}

// What the product runs: MachineModel with the instruction set chosen for this CPU.
static void modelOneChannel (benchmark::State& state)
{
    auto model = vexo::benchmarks::fixtureModel();
    runOneChannel (state, vexo::models::kernels::best().name, [&] (float* samples, int n)
        { model->processSamples (samples, n); });
}
BENCHMARK (modelOneChannel)->Unit (benchmark::kMillisecond);

static void modelStereoSeparate (benchmark::State& state)
{
    auto left = vexo::benchmarks::fixtureModel();
    auto right = std::make_unique<MachineModel> (*left);
    runStereo (state, vexo::models::kernels::best().name, [&] (float* l, float* r, int n)
        {
            left->processSamples (l, n);
            right->processSamples (r, n); });
}
BENCHMARK (modelStereoSeparate)->Unit (benchmark::kMillisecond);

static void modelStereoPair (benchmark::State& state)
{
    auto left = vexo::benchmarks::fixtureModel();
    auto right = std::make_unique<MachineModel> (*left);
    runStereo (state, vexo::models::kernels::best().name, [&] (float* l, float* r, int n)
        { MachineModel::processSamplesPair (*left, l, *right, r, n); });
}
BENCHMARK (modelStereoPair)->Unit (benchmark::kMillisecond);

// Each instruction set on its own: 0 baseline (SSE2), 1 AVX2 + FMA, 2 AVX-512.
static void kernelOneChannel (benchmark::State& state)
{
    const auto* table = kernelsFor (state);

    if (table == nullptr)
        return;

    auto model = vexo::benchmarks::fixtureModel();
    runOneChannel (state, table->name, [&] (float* samples, int n)
        { table->processSingle (*model->singleInputModel(), samples, n); });
}
BENCHMARK (kernelOneChannel)->Unit (benchmark::kMillisecond)->DenseRange (0, 2);

/** Both channels: the pair loop (second argument 1), or two single-channel loops one after the
    other (0), which is what the pair loop of the same instruction set has to beat. */
static void kernelStereo (benchmark::State& state)
{
    const auto* table = kernelsFor (state);

    if (table == nullptr)
        return;

    auto left = vexo::benchmarks::fixtureModel();
    auto right = std::make_unique<MachineModel> (*left);
    auto& l = *left->singleInputModel();
    auto& r = *right->singleInputModel();

    if (state.range (1) != 0)
        runStereo (state, table->name, [&] (float* leftSamples, float* rightSamples, int n)
            { table->processSinglePair (l, leftSamples, r, rightSamples, n); });
    else
        runStereo (state, table->name, [&] (float* leftSamples, float* rightSamples, int n)
            {
                table->processSingle (l, leftSamples, n);
                table->processSingle (r, rightSamples, n); });
}
BENCHMARK (kernelStereo)->Unit (benchmark::kMillisecond)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });

// The plain scalar loop of the same step (PyTorch's layout, std::exp and std::tanh), one channel.
static void scalarReferenceOneChannel (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ScalarReferenceLSTM<float> model (nlohmann::json::parse (vexo::benchmarks::fixtureDocumentText()));
    std::vector<float> buffer ((size_t) numSamples);

    for (auto _ : state)
    {
        buffer = testSignal();
        for (auto& sample : buffer)
            sample = model.step (&sample);
        benchmark::DoNotOptimize (buffer.data());
    }
    setCounters (state, "per_sample");
}
BENCHMARK (scalarReferenceOneChannel)->Unit (benchmark::kMillisecond);
