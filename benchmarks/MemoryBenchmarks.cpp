// What one plug-in instance costs in memory: the processor object and everything it allocates
// while it is built and prepared (stereo, 48 kHz, 512-sample blocks), as glibc counts the bytes
// in use. The first instance also fills process-wide caches, so one is built before measuring.

#include "PreparedProcessor.h"

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>

using namespace vexo;
#endif

namespace
{
    /** Bytes of heap in use, where the C library tells (glibc); 0 elsewhere. */
    size_t heapInUse()
    {
#if defined(__GLIBC__)
        return mallinfo2().uordblks;
#else
        return 0;
#endif
    }

    auto preparedProcessor()
    {
        return vexo::benchmarks::preparedProcessor (48000.0, 512);
    }
} // namespace

static void processorInstanceMemory (benchmark::State& state)
{
#if ! defined(__GLIBC__)
    state.SkipWithError ("the heap in use is read from glibc");
#endif
    const auto warmUp = preparedProcessor();
    double bytes = 0.0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        auto processor = preparedProcessor();
        bytes = (double) (heapInUse() - before);
        benchmark::DoNotOptimize (processor.get());
    }

    state.counters["bytes"] = benchmark::Counter (bytes, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["processor_object"] = benchmark::Counter ((double) sizeof (VexoProcessor), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}
BENCHMARK (processorInstanceMemory)->Unit (benchmark::kMillisecond)->Iterations (5);
