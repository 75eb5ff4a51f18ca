/*
 * Runs the whole processor through a test harness to check which model pair it picks for a sample
 * rate and whether the models then run behind a resampler. The choice is made by prepare() and has
 * to survive processing and a parameter change. A second test feeds one signal to both channels'
 * models of every slot and expects equal output.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

TEST (ModelSelection, EachRateRunsItsOwnPairOrTheNearestS950OneThroughTheResampler)
{
    struct Case
    {
        double rate;
        size_t slot;
        bool resampled;
    };

    // The first five rows give each slot its own rate. Other rates go to a neighbour: 64000 is
    // 16000 from slot 1 and 24200 from slot 2. Slot 4 is not used for them: 176400 lies nearer to
    // 192000, yet gets slot 3.
    const Case cases[]{
        { 44100.0, 0, false },
        { 48000.0, 1, false },
        { 88200.0, 2, false },
        { 96000.0, 3, false },
        { 192000.0, 4, false },
        { 8000.0, 0, true },
        { 22050.0, 0, true },
        { 32000.0, 0, true },
        { 64000.0, 1, true },
        { 176400.0, 3, true },
        { 384000.0, 3, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        ProcessorHarness host (c.rate, 256);
        auto& processor = *host.processor;
        // Before prepare() no pair is active.
        EXPECT_EQ (processor.getModels().active (0), nullptr);
        EXPECT_FALSE (processor.getModels().isReady());

        host.prepare();
        // Compares addresses, so the active model must be the bank's own object in that slot, not
        // an equal copy.
        EXPECT_EQ (processor.getModels().active (0), &processor.getModels().model (0, (int) c.slot));
        EXPECT_EQ (processor.getModels().active (1), &processor.getModels().model (1, (int) c.slot));
        EXPECT_FALSE (processor.getModels().usesDrive());
        EXPECT_EQ (processor.getSignalChain().isResamplingModels(), c.resampled);

        // The voicing stays the same through the song: switching AutoGain used to choose again by
        // another rule.
        auto signal = host.sine (256, 100.0);
        host.process (signal);
        setPlain (processor, "autoGainButton", 1.0f);
        host.process (signal);
        EXPECT_EQ (processor.getModels().active (0), &processor.getModels().model (0, (int) c.slot));
        EXPECT_EQ (processor.getModels().active (1), &processor.getModels().model (1, (int) c.slot));
        EXPECT_EQ (processor.getSignalChain().getStartupFadeBlocks(), 0) << "switching AutoGain cancels the start-up fade";
    }
}

TEST (ModelSelection, BothChannelsOfAPairHoldTheSameModel)
{
    ProcessorHarness host (48000.0, 256);
    const auto& models = host.processor->getModels();

    for (int slot = 0; slot < ModelBank::numSlots; ++slot)
    {
        std::array<float, 64> left{}, right{};

        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.3f * std::sin (0.2f * (float) i);

        // These are copies, because processing changes a model's state and the bank is only
        // reachable as const here.
        auto a = models.model (0, slot);
        auto b = models.model (1, slot);
        a.processSamples (left.data(), (int) left.size());
        b.processSamples (right.data(), (int) right.size());

        EXPECT_EQ (left, right) << "slot " << slot;
    }
}
