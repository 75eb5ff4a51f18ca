#include "ProcessorHarness.h"
#include "UserModelDocuments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace vexo;
using namespace vexo::test;

namespace
{
    struct SettledCase
    {
        const char* what;
        double rate;
        int channels;
        int blockSize;
        std::vector<std::pair<const char*, float>> settings;
        double userModelRate = 0.0; // 0: the built-in machine
    };

    /** A processor prepared as a batch render prepares it, at a case's settings and machine:
        settled by a second of silence, or only prepared, to continue from a settled one. */
    std::unique_ptr<ProcessorHarness> preparedFor (const SettledCase& c, const juce::File& userDocument, bool settle)
    {
        auto harness = std::make_unique<ProcessorHarness> (c.rate, c.blockSize, c.channels);

        for (const auto& [id, value] : c.settings)
            setPlain (*harness->processor, id, value);

        if (c.userModelRate > 0.0)
            EXPECT_TRUE (harness->processor->loadUserModel (userDocument)) << harness->processor->getMachineMessage();

        if (settle)
            harness->prepareSettled();
        else
            harness->prepare();

        return harness;
    }

    void expectSameSamples (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
    {
        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (expected.getReadPointer (ch), actual.getReadPointer (ch), sizeof (float) * (size_t) expected.getNumSamples()), 0) << "channel " << ch;
    }

    juce::AudioBuffer<float> music (double rate, int channels)
    {
        juce::AudioBuffer<float> signal (channels, (int) (0.6 * rate));
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.15f);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, i > signal.getNumSamples() / 2 ? 0.0f : noise (random) + 0.4f * (float) std::sin (0.01 * i * (c + 2)));

        return signal;
    }
} // namespace

// A batch render settles one processor for each rate and layout and starts every file from a copy
// of where it stands: each file must come out exactly as if it had been settled on its own.
TEST (SettledStart, AProcessorContinuingFromASettledOneSoundsAsOneSettledItself)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto document = writeUserDocument (folder.getFile().getChildFile ("mine.json"), "S950_44.json", 44100.0, "Mine");

    const std::vector<SettledCase> cases{
        { "defaults", 48000.0, 2, 512, {} },
        { "mono, reduced, driven", 44100.0, 1, 256, { { "driveKnob", 0.9f }, { "distruktSlider", 0.2f }, { "intrimKnob", 3.0f } } },
        { "auto gain, filters, mix", 96000.0, 2, 64, { { "autoGainButton", 1.0f }, { "lpKnob", 5000.0f }, { "hpKnob", 120.0f }, { "drymixKnob", 30.0f } } },
        { "the model that takes the drive", 192000.0, 2, 1024, { { "driveKnob", 0.6f } } },
        { "a rate through the resampler", 22050.0, 2, 100, { { "monoButton", 0.0f } } },
        { "a user's model, resampled", 48000.0, 2, 480, { { "outtrimKnob", -4.0f } }, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto alone = preparedFor (c, document, true);
        const auto settled = preparedFor (c, document, true);
        const auto continuing = preparedFor (c, document, false);
        ASSERT_TRUE (continuing->processor->continueFrom (*settled->processor));

        auto expected = music (c.rate, c.channels);
        auto actual = expected;
        alone->processInBlocks (expected, c.blockSize);
        continuing->processInBlocks (actual, c.blockSize);

        expectSameSamples (expected, actual);

        EXPECT_EQ (alone->processor->getMeters().left.load(), continuing->processor->getMeters().left.load());
        EXPECT_EQ (alone->processor->getMeters().right.load(), continuing->processor->getMeters().right.load());
        EXPECT_EQ (alone->processor->getLatencySamples(), continuing->processor->getLatencySamples());
    }
}

// A settled processor that differs in anything that shapes the sound is not taken over; the
// processor stays as it was, to be settled on its own.
TEST (SettledStart, OnlyAProcessorSetUpAlikeIsTakenOver)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto document = writeUserDocument (folder.getFile().getChildFile ("mine.json"), "S950_44.json", 44100.0, "Mine");

    const SettledCase base{ "base", 48000.0, 2, 512, {} };
    const std::vector<SettledCase> others{
        { "another rate", 44100.0, 2, 512, {} },
        { "another block size", 48000.0, 2, 256, {} },
        { "mono", 48000.0, 1, 512, {} },
        { "another setting", 48000.0, 2, 512, { { "driveKnob", 0.7f } } },
        { "a user's model", 48000.0, 2, 512, {}, 44100.0 },
    };

    for (const auto& other : others)
    {
        SCOPED_TRACE (other.what);
        const auto settled = preparedFor (other, document, true);
        const auto fresh = preparedFor (base, document, false);
        EXPECT_FALSE (fresh->processor->continueFrom (*settled->processor));

        // Still a fresh processor: it fades in over its first blocks as one never taken over does.
        const auto reference = preparedFor (base, document, false);
        auto expected = music (base.rate, base.channels);
        auto actual = expected;
        reference->processInBlocks (expected, base.blockSize);
        fresh->processInBlocks (actual, base.blockSize);

        expectSameSamples (expected, actual);
    }
}
