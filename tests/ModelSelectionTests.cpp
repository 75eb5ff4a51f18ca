#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

TEST (ModelSelection, EachRateRunsItsOwnPairAndTheBlockRuleFallsBackTo96k)
{
    struct Case
    {
        double rate;
        size_t atPreparation;
        size_t afterAutoGainToggle;
    };

    const Case cases[]{
        { 44100.0, 0, 0 },
        { 48000.0, 1, 1 },
        { 88200.0, 2, 2 },
        { 96000.0, 3, 3 },
        { 192000.0, 4, 4 },
        { 176400.0, 4, 3 },
        { 32000.0, 4, 3 },
        { 22050.0, 4, 3 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness host (c.rate, 256);
        auto& processor = *host.processor;
        EXPECT_EQ (processor.getModels().active (0), nullptr);
        EXPECT_FALSE (processor.getModels().isReady());

        host.prepare();
        EXPECT_EQ (processor.getModels().active (0), &processor.getModels().model (0, (int) c.atPreparation)) << c.rate;
        EXPECT_EQ (processor.getModels().active (1), &processor.getModels().model (1, (int) c.atPreparation)) << c.rate;
        EXPECT_FALSE (processor.getModels().usesDrive());

        auto signal = host.sine (256, 100.0);
        host.process (signal);
        EXPECT_EQ (processor.getModels().active (0), &processor.getModels().model (0, (int) c.atPreparation)) << "no re-selection without a switch change";

        setPlain (processor, "autoGainButton", 1.0f);
        host.process (signal);
        EXPECT_EQ (processor.getModels().active (0), &processor.getModels().model (0, (int) c.afterAutoGainToggle)) << c.rate;
        EXPECT_EQ (processor.getModels().active (1), &processor.getModels().model (1, (int) c.afterAutoGainToggle)) << c.rate;
        EXPECT_EQ (processor.getSignalChain().getStartupFadeBlocks(), 0) << "a re-selection cancels the start-up fade";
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

        auto a = models.model (0, slot);
        auto b = models.model (1, slot);
        a.processSamples (left.data(), (int) left.size());
        b.processSamples (right.data(), (int) right.size());

        EXPECT_EQ (left, right) << "slot " << slot;
    }
}
