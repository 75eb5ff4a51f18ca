// Samples that cannot be sound (NaN, infinities, absurd magnitudes) arriving from a host: the
// output stays finite and the chain carries on exactly as if silence had arrived instead.

#include "ProcessorHarness.h"
#include "engine/InputSanitiser.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vexo;

using namespace vexo::test;

namespace
{
    constexpr int blockSize = 512;
    constexpr int burstStart = 1000; // a run that straddles the block boundary at 1024
    constexpr int burstLength = 100;
    constexpr int singleSampleAt = 300;

    struct Fault
    {
        const char* name;
        float value;
    };

    const Fault faults[]{
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+Inf", std::numeric_limits<float>::infinity() },
        { "-Inf", -std::numeric_limits<float>::infinity() },
        { "1e30", 1.0e30f },
        { "-1e30", -1.0e30f },
        { "just above +100 dBFS", 1.0001e5f },
    };

    const double rates[]{ 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 32000.0 };

    /** Every parameter at a random place in its range, the same for a given seed. */
    void randomSettings (VexoProcessor& processor, juce::int64 seed)
    {
        juce::Random random (seed);

        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
    }

    /** A quarter of a second of tone and noise, with the fault samples written where given. */
    juce::AudioBuffer<float> programme (const ProcessorHarness& host, float fault, bool withFault)
    {
        auto signal = host.sine ((int) (host.sampleRate / 4), 330.0, 0.3f);
        juce::Random noise (7);

        for (int c = 0; c < signal.getNumChannels(); ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, signal.getSample (c, i) + 0.1f * (noise.nextFloat() - 0.5f));

        for (int c = 0; c < signal.getNumChannels(); ++c)
        {
            signal.setSample (c, singleSampleAt, withFault ? fault : 0.0f);

            for (int i = burstStart; i < burstStart + burstLength; ++i)
                signal.setSample (c, i, withFault ? fault : 0.0f);
        }

        return signal;
    }

    juce::AudioBuffer<float> render (double rate, int channels, juce::int64 seed, float fault, bool withFault)
    {
        ProcessorHarness host (rate, blockSize, channels);
        randomSettings (*host.processor, seed);
        host.prepare();
        auto signal = programme (host, fault, withFault);
        host.processInBlocks (signal, blockSize);
        return signal;
    }
} // namespace

TEST (FaultyInput, BurstsGiveExactlyWhatSilenceInTheirPlaceGives)
{
    juce::int64 seed = 100;

    for (const auto rate : rates)
        for (const auto channels : { 1, 2 })
        {
            ++seed;
            const auto silenceInPlace = render (rate, channels, seed, 0.0f, false);

            for (const auto& fault : faults)
            {
                SCOPED_TRACE (juce::String (fault.name) + " at " + juce::String (rate) + " Hz, " + juce::String (channels) + " channel(s), settings seed " + juce::String (seed));

                const auto output = render (rate, channels, seed, fault.value, true);

                // Bit for bit, from the first sample: the faults leave no trace in any state.
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                    {
                        ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << "channel " << c << ", sample " << i;
                        ASSERT_EQ (output.getSample (c, i), silenceInPlace.getSample (c, i)) << "channel " << c << ", sample " << i;
                    }
            }
        }
}

TEST (FaultyInput, LoudestPlayableInputStaysFiniteThroughTheWholeChain)
{
    // +100 dBFS with both trims and the drive at their top: far beyond any real signal, still sound.
    for (const auto rate : rates)
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channel(s)");

            // Both trims and the drive at their top, the gain ramps at their targets first.
            const auto render = [rate, channels] (bool withFault)
            {
                ProcessorHarness host (rate, blockSize, channels);

                for (const auto* id : { "intrimKnob", "outtrimKnob", "driveKnob" })
                    parameter (*host.processor, id).setValueNotifyingHost (1.0f);

                host.prepare();
                auto lead = host.sine ((int) rate, 330.0, 0.3f);
                host.processInBlocks (lead, blockSize);

                auto signal = programme (host, vexo::largestInputMagnitude, withFault);
                host.processInBlocks (signal, blockSize);
                return signal;
            };

            const auto signal = render (true);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (signal.getSample (c, i))) << "channel " << c << ", sample " << i;

            // Limited where it enters the model, as an analogue input stage would, but played: the
            // output differs from what silence in its place gives.
            const auto silenceInPlace = render (false);
            auto difference = 0.0f;

            for (int i = burstStart; i < burstStart + burstLength + 64; ++i)
                difference = juce::jmax (difference, std::abs (signal.getSample (0, i) - silenceInPlace.getSample (0, i)));

            EXPECT_GT (difference, 1.0f) << "the loud burst is played, not silenced";
        }
}

TEST (FaultyInput, AModelThatRunsAwayIsSilencedAndStartsAfresh)
{
    // A network that checked out at load but runs away on this material: its dense layer's bias
    // pushed beyond anything it can give. Its output never reaches the listener.
    for (const auto bias : { 1.0e30f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (bias);
        ProcessorHarness host (48000.0, blockSize);
        MachineModel runaway;
        auto& dense = runaway.singleInputModel()->dense;
        dense.setBias (&bias);
        host.processor->getModels().useEverywhere (runaway);
        host.prepareSettled();

        auto signal = host.sine (4 * blockSize, 220.0, 0.5f);
        host.processInBlocks (signal, blockSize);

        for (int c = 0; c < signal.getNumChannels(); ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_LE (std::abs (signal.getSample (c, i)), 2.0f) << "channel " << c << ", sample " << i;

        EXPECT_GT (host.processor->getModels().getFaultCount(), 0) << "the fault is counted, for the user to see";
    }
}

TEST (FaultyInput, ALoudBurstLeavesTheModelWithinAFifthOfASecond)
{
    // 10 ms at +80 dBFS (below the input guard) with the drive full up: an analogue input stage
    // passes no more than it can, so the model never runs far outside what it learned.
    for (const auto rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto render = [rate] (bool withBurst)
        {
            ProcessorHarness host (rate, blockSize);
            setPlain (*host.processor, "driveKnob", 1.0f);
            host.prepareSettled();
            auto signal = host.sine ((int) (2.0 * rate), 220.0, 0.05f);
            const auto burstAt = (int) (0.5 * rate);

            for (int c = 0; withBurst && c < signal.getNumChannels(); ++c)
                for (int i = burstAt; i < burstAt + (int) (0.01 * rate); ++i)
                    signal.setSample (c, i, 1.0e4f);

            host.processInBlocks (signal, blockSize);
            return signal;
        };

        const auto undisturbed = render (false);
        const auto disturbed = render (true);
        const auto window = (int) (0.05 * rate);
        const auto recovered = (int) ((0.5 + 0.01 + 0.2) * rate);

        for (int start = recovered; start + window <= undisturbed.getNumSamples(); start += window)
            for (int c = 0; c < 2; ++c)
            {
                const auto expected = undisturbed.getRMSLevel (c, start, window);
                const auto heard = disturbed.getRMSLevel (c, start, window);
                ASSERT_NEAR (juce::Decibels::gainToDecibels (heard), juce::Decibels::gainToDecibels (expected), 1.0)
                    << "channel " << c << ", " << (double) start / rate << " s";
            }
    }
}

TEST (FaultyInput, APreparationWithoutTheRateSetFirstStillSounds)
{
    // Some hosts call prepareToPlay before, or without, telling the processor its rate: the chain
    // runs at the rate it was prepared with.
    ProcessorHarness told (48000.0, blockSize);
    told.prepare();
    ProcessorHarness untold (48000.0, blockSize);
    untold.processor->prepareToPlay (48000.0, blockSize);

    auto a = told.sine (4 * blockSize, 330.0);
    auto b = untold.sine (4 * blockSize, 330.0);
    told.processInBlocks (a, blockSize);
    untold.processInBlocks (b, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (c, i), a.getSample (c, i)) << "channel " << c << ", sample " << i;
}
