#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace vexo;

namespace
{
    /** Bursts of noise and tone, each followed by a stretch of digital silence long enough for the
        chain to come to rest; the later bursts start at odd places within a block. */
    juce::AudioBuffer<float> burstsBetweenSilences (double rate, int numChannels)
    {
        const auto seconds = [rate] (double s)
        { return (int) (s * rate); };
        const std::array<std::pair<int, int>, 3> bursts{ { { 0, seconds (0.3) }, { seconds (1.5) + 37, seconds (0.2) }, { seconds (2.9) + 5, seconds (0.01) } } };

        juce::AudioBuffer<float> signal (numChannels, seconds (4.2));
        signal.clear();
        std::mt19937 random (7);
        std::normal_distribution<float> noise (0.0f, 0.2f);

        for (const auto& [start, length] : bursts)
            for (int c = 0; c < numChannels; ++c)
                for (int i = start; i < start + length; ++i)
                    signal.setSample (c, i, noise (random) + 0.3f * (float) std::sin (0.05 * i * (c + 1)));

        return signal;
    }

    struct RestCase
    {
        double rate;
        int channels;
        std::vector<std::pair<const char*, float>> settings;
    };

    std::string describe (const RestCase& c)
    {
        std::string text = std::to_string ((int) c.rate) + " Hz, " + std::to_string (c.channels) + " ch";

        for (const auto& [id, value] : c.settings)
            text += ", " + std::string (id) + "=" + std::to_string (value);

        return text;
    }
} // namespace

// A silent track skips the work whose result cannot change: the stages before the model once they
// hold nothing, and the model's computing once it runs round its cycle on silence. A listener hears
// no difference: every sample and every meter reading is what computing everything gives, through
// the tails of the bursts, on the first sample of the next one wherever it falls in a block, and
// while knobs move in the silence.
TEST (RestingOnSilence, SoundsExactlyAsComputingEverySample)
{
    const std::vector<RestCase> cases{
        { 44100.0, 2, {} },
        { 48000.0, 2, { { "driveKnob", 0.8f }, { "distruktSlider", 0.3f } } },
        { 48000.0, 1, { { "intrimKnob", 6.0f } } },
        { 88200.0, 2, { { "autoGainButton", 1.0f }, { "monoButton", 0.0f }, { "lpKnob", 3000.0f }, { "hpKnob", 200.0f } } },
        { 96000.0, 2, { { "drymixKnob", 50.0f }, { "outtrimKnob", -3.0f } } },
        { 192000.0, 2, { { "distruktSlider", 0.5f } } }, // the model that takes the drive as an input
        { 22050.0, 2, {} },                              // resampled to the model's rate
        { 176400.0, 2, { { "distruktSlider", 0.2f } } },
    };

    for (const auto& restCase : cases)
    {
        SCOPED_TRACE (describe (restCase));

        test::ProcessorHarness resting (restCase.rate, 512, restCase.channels);
        test::ProcessorHarness computing (restCase.rate, 512, restCase.channels);
        computing.processor->getSignalChain().setRestsOnSilence (false);

        for (auto* harness : { &resting, &computing })
        {
            for (const auto& [id, value] : restCase.settings)
                test::setPlain (*harness->processor, id, value);

            harness->prepare();
        }

        const auto signal = burstsBetweenSilences (restCase.rate, restCase.channels);
        const auto knobsMoveAt = (int) (2.2 * restCase.rate);
        std::mt19937 blockSizes (11);
        std::uniform_int_distribution<int> blockSize (1, 512);
        int blocksRestingBeforeModel = 0, blocksWithModelsResting = 0, firstDifference = -1;

        for (int start = 0; start < signal.getNumSamples();)
        {
            const auto n = juce::jmin (blockSize (blockSizes), signal.getNumSamples() - start);
            juce::AudioBuffer<float> a (restCase.channels, n), b (restCase.channels, n);

            for (int c = 0; c < restCase.channels; ++c)
            {
                a.copyFrom (c, 0, signal, c, start, n);
                b.copyFrom (c, 0, signal, c, start, n);
            }

            // Automation in the silence: the drive (a conditioning input of the 192 kHz model),
            // the mix and the output trim glide while the chain rests.
            if (start <= knobsMoveAt && knobsMoveAt < start + n)
                for (auto* harness : { &resting, &computing })
                {
                    test::setPlain (*harness->processor, "driveKnob", 0.5f);
                    test::setPlain (*harness->processor, "drymixKnob", 80.0f);
                    test::setPlain (*harness->processor, "outtrimKnob", 4.0f);
                }

            resting.process (a);
            computing.process (b);

            for (int c = 0; c < restCase.channels && firstDifference < 0; ++c)
                for (int i = 0; i < n; ++i)
                    if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                    {
                        firstDifference = start + i;
                        ADD_FAILURE() << "sample " << start + i << " channel " << c << ": " << a.getSample (c, i) << " resting, " << b.getSample (c, i) << " computing";
                        break;
                    }

            const auto& restingMeters = resting.processor->getMeters();
            const auto& computingMeters = computing.processor->getMeters();
            ASSERT_EQ (restingMeters.left.load(), computingMeters.left.load()) << "block at " << start;
            ASSERT_EQ (restingMeters.right.load(), computingMeters.right.load()) << "block at " << start;

            auto& chain = resting.processor->getSignalChain();
            blocksRestingBeforeModel += chain.restedBeforeModel() ? 1 : 0;
            const auto& bank = chain.getPlayingBank();
            blocksWithModelsResting += bank.isResting (0) && (restCase.channels == 1 || bank.isResting (1)) ? 1 : 0;
            start += n;
        }

        EXPECT_LT (firstDifference, 0);

        // The saving did happen: most of the silence rested (about 3.5 s of 4.2 s, in blocks of 256 on average).
        const auto silentBlocks = 3.0 * restCase.rate / 256.0;
        EXPECT_GT (blocksRestingBeforeModel, 0.8 * silentBlocks);
        EXPECT_GT (blocksWithModelsResting, 0.5 * silentBlocks);
    }
}
