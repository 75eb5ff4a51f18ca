// What the model step would cost if its activations were free, on each instruction set: the same
// pre-activation sums as the product's step (bias, input, then the 40 previous outputs, over the
// same weights and in vectors of the same width), with every unit's new output a clamp of its
// input-gate sum instead of the gates. The recurrence stays, each step reading the outputs of the
// one before, so this is the floor that the matrix alone puts under a step. Set beside
// kernelOneChannel and kernelStereoPair, the difference is what the activations cost.
//
// The other floor is throughput: a pair loop that overlaps one channel's activations with the
// other's sums is limited by the multiply units, which the sums and most of the activations
// share. modelStepFloorMultiplies times a frame's count of their operations at peak rate.

#include "FixtureModel.h"
#include "models/ModelKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

using namespace vexo;

namespace
{
    constexpr int units = 40;
    constexpr int columns = 4 * units;
    constexpr int samplesPerRun = 48000;

    struct Weights
    {
        alignas (64) float bias[columns];
        alignas (64) float input[columns];
        alignas (64) float recurrent[units][columns];
    };

    /** One channel's state: the new outputs and every sum of the last step. */
    struct State
    {
        alignas (64) float h[units]{};
        alignas (64) float z[columns]{};
    };

    std::unique_ptr<Weights> fixtureWeights()
    {
        const auto model = vexo::benchmarks::fixtureModel();
        const auto& lstm = model->singleInputModel()->lstm;

        auto w = std::make_unique<Weights>();
        for (int col = 0; col < columns; ++col)
        {
            w->bias[col] = lstm.getBVal (col);
            w->input[col] = lstm.getWVal (0, col);
            for (int k = 0; k < units; ++k)
                w->recurrent[k][col] = lstm.getUVal (k, col);
        }
        return w;
    }

    template <size_t numChannels>
    __attribute__ ((target ("avx512f,avx2"))) void stepsAvx512 (const Weights& w, State* const (&states)[numChannels], float x)
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            benchmark::DoNotOptimize (states[ch]);

        __m512 acc[numChannels][10];
        for (int j = 0; j < 10; ++j)
            for (size_t ch = 0; ch < numChannels; ++ch)
                acc[ch][j] = _mm512_fmadd_ps (_mm512_set1_ps (x), _mm512_load_ps (w.input + 16 * j), _mm512_load_ps (w.bias + 16 * j));

        for (int k = 0; k < units; ++k)
            for (int j = 0; j < 10; ++j)
            {
                const auto u = _mm512_load_ps (w.recurrent[k] + 16 * j);
                for (size_t ch = 0; ch < numChannels; ++ch)
                    acc[ch][j] = _mm512_fmadd_ps (_mm512_set1_ps (states[ch]->h[k]), u, acc[ch][j]);
            }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            for (int j = 0; j < 10; ++j)
                _mm512_store_ps (states[ch]->z + 16 * j, acc[ch][j]);

            for (int v = 0; v < units; v += 8)
                _mm256_store_ps (states[ch]->h + v, _mm256_min_ps (_mm256_max_ps (_mm256_load_ps (states[ch]->z + v), _mm256_set1_ps (-1.0f)), _mm256_set1_ps (1.0f)));
        }
    }

    // Two passes of ten 8-float vectors, as the product's AVX2 step (16 vector registers).
    __attribute__ ((target ("avx2,fma"))) void stepAvx2 (const Weights& w, State& state, float x)
    {
        benchmark::DoNotOptimize (&state);

        for (int first = 0; first < 20; first += 10)
        {
            __m256 acc[10];
            for (int j = 0; j < 10; ++j)
                acc[j] = _mm256_fmadd_ps (_mm256_set1_ps (x), _mm256_load_ps (w.input + 8 * (first + j)), _mm256_load_ps (w.bias + 8 * (first + j)));

            for (int k = 0; k < units; ++k)
            {
                const auto h = _mm256_set1_ps (state.h[k]);
                for (int j = 0; j < 10; ++j)
                    acc[j] = _mm256_fmadd_ps (h, _mm256_load_ps (w.recurrent[k] + 8 * (first + j)), acc[j]);
            }

            for (int j = 0; j < 10; ++j)
                _mm256_store_ps (state.z + 8 * (first + j), acc[j]);
        }

        for (int v = 0; v < units; v += 8)
            _mm256_store_ps (state.h + v, _mm256_min_ps (_mm256_max_ps (_mm256_load_ps (state.z + v), _mm256_set1_ps (-1.0f)), _mm256_set1_ps (1.0f)));
    }

    // Four passes of ten 4-float vectors, multiply then add, as the product's SSE2 step.
    void stepSse2 (const Weights& w, State& state, float x)
    {
        benchmark::DoNotOptimize (&state);

        for (int first = 0; first < 40; first += 10)
        {
            __m128 acc[10];
            for (int j = 0; j < 10; ++j)
                acc[j] = _mm_add_ps (_mm_load_ps (w.bias + 4 * (first + j)), _mm_mul_ps (_mm_set1_ps (x), _mm_load_ps (w.input + 4 * (first + j))));

            for (int k = 0; k < units; ++k)
            {
                const auto h = _mm_set1_ps (state.h[k]);
                for (int j = 0; j < 10; ++j)
                    acc[j] = _mm_add_ps (acc[j], _mm_mul_ps (h, _mm_load_ps (w.recurrent[k] + 4 * (first + j))));
            }

            for (int j = 0; j < 10; ++j)
                _mm_store_ps (state.z + 4 * (first + j), acc[j]);
        }

        for (int v = 0; v < units; v += 4)
            _mm_store_ps (state.h + v, _mm_min_ps (_mm_max_ps (_mm_load_ps (state.z + v), _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f)));
    }

    /** The multiplies and multiply-adds of one stereo frame in vectors of `width` floats: per
        channel step one per input and unit for each gate vector (the sums), ten per sigmoid (one
        for each gate vector and, for tanh, each vector of units), three more per vector of units
        and the dense layer's five 8-float vectors. Only these run on the two multiply units; the
        adds, compares, conversions and divisions run beside them. */
    constexpr int multipliesPerFrame (int width)
    {
        const int gateVectors = columns / width;
        const int unitVectors = (units + width - 1) / width;
        return 2 * ((1 + units) * gateVectors + 10 * (gateVectors + unitVectors) + 3 * unitVectors + units / 8);
    }

    // `count` multiply-adds in 16 independent chains, nothing else: the multiply units' peak.
    __attribute__ ((target ("avx512f"))) void multipliesAvx512 (long count)
    {
        __m512 acc[16];
        for (auto& a : acc)
            a = _mm512_set1_ps (1.0f);
        const auto m = _mm512_set1_ps (0.999f), c = _mm512_set1_ps (1.0e-3f);

        for (long i = 0; i + 16 <= count; i += 16)
            for (auto& a : acc)
                a = _mm512_fmadd_ps (a, m, c);
        for (long i = count - count % 16; i < count; ++i)
            acc[i % 16] = _mm512_fmadd_ps (acc[i % 16], m, c);

        for (auto& a : acc)
            benchmark::DoNotOptimize (a);
    }

    // The same in 12 chains, which with the two operands fill AVX2's 16 registers.
    __attribute__ ((target ("avx2,fma"))) void multipliesAvx2 (long count)
    {
        __m256 acc[12];
        for (auto& a : acc)
            a = _mm256_set1_ps (1.0f);
        const auto m = _mm256_set1_ps (0.999f), c = _mm256_set1_ps (1.0e-3f);

        for (long i = 0; i + 12 <= count; i += 12)
            for (auto& a : acc)
                a = _mm256_fmadd_ps (a, m, c);
        for (long i = count - count % 12; i < count; ++i)
            acc[i % 12] = _mm256_fmadd_ps (acc[i % 12], m, c);

        for (auto& a : acc)
            benchmark::DoNotOptimize (a);
    }

    float inputSample (int i)
    {
        return 0.5f * std::sin (0.0144f * (float) i);
    }
} // namespace

// Argument: 0 baseline (SSE2), 1 AVX2 + FMA, 2 AVX-512.
static void modelStepFloorOneChannel (benchmark::State& state)
{
    using vexo::models::kernels::Isa;
    const auto isa = (Isa) state.range (0);
    const auto* kernels = vexo::models::kernels::tableFor (isa);
    if (kernels == nullptr)
    {
        state.SkipWithError ("instruction set not available on this CPU");
        return;
    }

    const auto weights = fixtureWeights();
    State channel;
    State* channels[1] = { &channel };
    state.SetLabel (kernels->name);

    for (auto _ : state)
        for (int i = 0; i < samplesPerRun; ++i)
        {
            const auto x = inputSample (i);
            if (isa == Isa::avx512)
                stepsAvx512<1> (*weights, channels, x);
            else if (isa == Isa::avx2)
                stepAvx2 (*weights, channel, x);
            else
                stepSse2 (*weights, channel, x);
        }

    benchmark::DoNotOptimize (channel.h);
    state.counters["per_sample"] = benchmark::Counter ((double) samplesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (modelStepFloorOneChannel)->Unit (benchmark::kMillisecond)->DenseRange (0, 2);

// Both channels of a stereo pair on AVX-512, every weight read once for the two.
static void modelStepFloorStereoPair (benchmark::State& state)
{
    const auto* kernels = vexo::models::kernels::tableFor (vexo::models::kernels::Isa::avx512);
    if (kernels == nullptr)
    {
        state.SkipWithError ("instruction set not available on this CPU");
        return;
    }

    const auto weights = fixtureWeights();
    State left, right;
    State* channels[2] = { &left, &right };
    state.SetLabel (kernels->name);

    for (auto _ : state)
        for (int i = 0; i < samplesPerRun; ++i)
            stepsAvx512<2> (*weights, channels, inputSample (i));

    benchmark::DoNotOptimize (left.h);
    benchmark::DoNotOptimize (right.h);
    state.counters["per_frame"] = benchmark::Counter ((double) samplesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (modelStepFloorStereoPair)->Unit (benchmark::kMillisecond);

// What a stereo frame costs at least however its work is scheduled: the frame's multiplies and
// multiply-adds (multipliesPerFrame) at the multiply units' peak rate, with no loads, no
// dependencies and none of the step's other operations. Argument: 1 AVX2 + FMA, 2 AVX-512.
static void modelStepFloorMultiplies (benchmark::State& state)
{
    using vexo::models::kernels::Isa;
    const auto isa = (Isa) state.range (0);
    const auto* kernels = vexo::models::kernels::tableFor (isa);
    if (kernels == nullptr)
    {
        state.SkipWithError ("instruction set not available on this CPU");
        return;
    }

    const int width = isa == Isa::avx512 ? 16 : 8;
    const long count = (long) multipliesPerFrame (width) * samplesPerRun;
    state.SetLabel (std::string (kernels->name) + ", " + std::to_string (multipliesPerFrame (width)) + " per frame");

    for (auto _ : state)
    {
        if (isa == Isa::avx512)
            multipliesAvx512 (count);
        else
            multipliesAvx2 (count);
    }

    state.counters["per_frame"] = benchmark::Counter ((double) samplesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (modelStepFloorMultiplies)->Unit (benchmark::kMillisecond)->DenseRange (1, 2);
#endif
