#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Building a processor is what a host pays each time it adds the plug-in to a track.
static void processorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        ZuduzarezAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond);
