#include "engine/Quantiser.h"
#include "engine/SampleReducer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

#include <vector>

using namespace vexo;

namespace
{
    /** A reducer at hostRate/targetRate fed with 0, 1, 2, ... so each output names the counter
        value whose sample is being held. */
    std::vector<float> heldCounters (double hostRate, double targetRate, int numSamples)
    {
        SampleReducer reducer;
        reducer.setSourceRate (hostRate);
        reducer.setTargetRate (targetRate);

        std::vector<float> out ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] = reducer.processSample ((float) i);

        return out;
    }
} // namespace

TEST (SampleReducer, HoldsEachPeriodOfTheTargetRate)
{
    const auto out = heldCounters (48000.0, 8000.0, 40);

    // Period 0 (counters 0-5) passes through; later periods hold their first sample.
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ (out[(size_t) i], (float) i) << "counter " << i;

    const std::pair<int, int> periods[]{ { 6, 11 }, { 12, 17 }, { 18, 23 }, { 24, 30 }, { 31, 35 } };

    // The time base is rounded to single precision: counter 30 still lies in period 4, so that
    // period lasts seven samples and the next one starts at 31.
    for (const auto& [first, last] : periods)
        for (int i = first; i <= last; ++i)
            EXPECT_EQ (out[(size_t) i], (float) first) << "counter " << i;
}

TEST (SampleReducer, PassesThroughAtTheHostRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto out = heldCounters (rate, rate, 1000);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (out[(size_t) i], (float) i) << rate;
    }
}

TEST (SampleReducer, CycleWrapsAfterOneSecondAndOneSample)
{
    const auto out = heldCounters (48000.0, 8000.0, 48001 + 20);

    // The last counter of the cycle, 48000, is exactly one second in and starts a period of its
    // own; then the first period of the next cycle passes through again.
    EXPECT_EQ (out[47999], 47994.0f);
    EXPECT_EQ (out[48000], 48000.0f);

    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (out[(size_t) (48001 + k)], (float) (48001 + k)) << k;

    for (int k = 6; k < 12; ++k)
        EXPECT_EQ (out[(size_t) (48001 + k)], (float) (48001 + 6)) << k;
}

TEST (SampleReducer, OnlyAWholeHertzChangeRestartsTheCycle)
{
    SampleReducer reducer;
    reducer.setSourceRate (48000.0);
    reducer.setTargetRate (8000.0);

    for (int i = 0; i < 8; ++i)
        reducer.processSample ((float) i + 1.0f);

    reducer.setTargetRate (8000.3);
    EXPECT_EQ (reducer.getTargetRate(), 8000.0);
    EXPECT_EQ (reducer.processSample (100.0f), 7.0f) << "still holding counter 6's sample";

    reducer.setTargetRate (8000.6);
    EXPECT_EQ (reducer.getTargetRate(), 8001.0);
    EXPECT_EQ (reducer.processSample (200.0f), 200.0f) << "a new cycle starts with a pass-through period";

    reducer.setTargetRate (0.2);
    EXPECT_EQ (reducer.getTargetRate(), 1.0) << "never below 1 Hz";
}

TEST (SampleReducer, MapsTheReductionAmountToRatesAndCutOffs)
{
    struct Case
    {
        double hostRate;
        float amount;
        double targetRate;
        float antiAliasHz;
    };

    const Case cases[]{
        { 48000.0, 1.0f, 48000.0, 16000.0f },
        { 48000.0, 0.5f, 25000.0, 8333.0f },
        { 48000.0, 0.0f, 2000.0, 666.0f },
        { 44100.0, 1.0f, 44100.0, 14700.0f },
        { 44100.0, 0.5f, 23050.0, 7683.0f },
        { 96000.0, 0.25f, 25500.0, 8500.0f },
    };

    for (const auto& c : cases)
    {
        const auto reduced = SampleReducer::reducedRate (c.hostRate, 2000.0, c.amount);
        SampleReducer reducer;
        reducer.setSourceRate (c.hostRate);
        reducer.setTargetRate (reduced);

        EXPECT_EQ (reducer.getTargetRate(), c.targetRate) << c.hostRate << " Hz at " << c.amount;
        EXPECT_EQ (SampleReducer::antiAliasCutoff (reduced), c.antiAliasHz) << c.hostRate << " Hz at " << c.amount;
    }
}

// A silent stretch skips the reducer's samples but not its hold cycle: after it, the reducer holds
// the same samples as one fed every zero, across period boundaries and the one-second wrap.
TEST (SampleReducer, MovesThroughSilenceAsIfFedEveryZero)
{
    struct Stretch
    {
        double hostRate, targetRate;
        int before, silent;
    };

    for (const auto& s : { Stretch{ 48000.0, 8000.0, 3, 1 }, Stretch{ 48000.0, 8000.0, 0, 517 }, Stretch{ 44100.0, 2000.0, 100, 44001 },
             Stretch{ 96000.0, 7919.0, 95990, 25 }, Stretch{ 192000.0, 3000.0, 191999, 1 }, Stretch{ 22050.0, 22049.0, 5, 30000 } })
    {
        SampleReducer fed, skipped;

        for (auto* reducer : { &fed, &skipped })
        {
            reducer->setSourceRate (s.hostRate);
            reducer->setTargetRate (s.targetRate);

            for (int i = 0; i < s.before; ++i)
                reducer->processSample (0.0f);
        }

        for (int i = 0; i < s.silent; ++i)
            fed.processSample (0.0f);

        ASSERT_TRUE (skipped.holdsSilence());
        skipped.advanceThroughSilence (s.silent);

        for (int i = 1; i < 3000; ++i)
            ASSERT_EQ (fed.processSample ((float) i), skipped.processSample ((float) i))
                << s.hostRate << " -> " << s.targetRate << ", " << s.before << " + " << s.silent << " silent, then sample " << i;
    }
}
