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

            ProcessorHarness host (rate, blockSize, channels);

            for (const auto* id : { "intrimKnob", "outtrimKnob", "driveKnob" })
                parameter (*host.processor, id).setValueNotifyingHost (1.0f);

            host.prepare();

            // The gain ramps reach their targets first.
            auto lead = host.sine ((int) rate, 330.0, 0.3f);
            host.processInBlocks (lead, blockSize);

            auto signal = programme (host, vexo::largestInputMagnitude, true);
            host.processInBlocks (signal, blockSize);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (signal.getSample (c, i))) << "channel " << c << ", sample " << i;

            EXPECT_GT (signal.getMagnitude (0, burstStart, burstLength + 64), 1.0e5f) << "the loud burst is played, not silenced";
        }
}
