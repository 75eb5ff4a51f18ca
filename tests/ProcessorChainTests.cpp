/*
 * Runs audio through the processor by way of ProcessorHarness and checks what comes out: level,
 * delay, polarity, fades, ramps and meters. Each test builds its own harness, sets parameters and
 * prepares it before processing, except where the unprepared state is the subject. Gains glide
 * after preparation, so tests that measure an exact gain first run past the ramps or prepare a
 * second time. Expected values come from the input, from a second harness given the same signal,
 * or from fixed numbers.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vexo;

using namespace vexo::test;

namespace
{
    // Largest absolute sample in any channel from `start` to the end; a later start leaves out the
    // fade-in.
    float peak (const juce::AudioBuffer<float>& buffer, int start = 0)
    {
        float result = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            result = std::max (result, buffer.getMagnitude (c, start, buffer.getNumSamples() - start));

        return result;
    }

    // Needed beside peak, because a NaN fails every comparison and could vanish from a maximum.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;

        return true;
    }

    /** Moves every control a little between blocks, as host automation would. */
    void automate (VexoProcessor& processor, int blockIndex)
    {
        // Climbs from 0 to 1 in steps of 1/16, then jumps back on the 17th index. Index 8 gives
        // 0.5, hence a drive of 0.575, a dry mix of 50 and a low-pass at 12500. The jump from 1 to
        // 0 also tests a sudden change.
        const auto phase = (float) (blockIndex % 17) / 16.0f;
        setPlain (processor, "driveKnob", 0.15f + 0.85f * phase);
        setPlain (processor, "distruktSlider", 1.0f - 0.9f * phase);
        setPlain (processor, "intrimKnob", -6.0f + 12.0f * phase);
        setPlain (processor, "drymixKnob", 100.0f * (1.0f - phase));
        setPlain (processor, "lpKnob", 20000.0f - 15000.0f * phase);
        setPlain (processor, "hpKnob", 20.0f + 400.0f * phase);
        // The switches repeat every 5 and every 3 indexes, out of step with the 17 above, so they
        // meet the knob positions in changing combinations.
        setPlain (processor, "autoGainButton", blockIndex % 5 == 0 ? 1.0f : 0.0f);
        setPlain (processor, "monoButton", blockIndex % 3 == 0 ? 0.0f : 1.0f);
    }
} // namespace

TEST (ProcessorChain, EveryRateBlockSizeAndLayoutGivesFiniteSound)
{
    const double rates[]{ 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    // The size given at preparation. Blocks of 700 exceed it on purpose, so the processor must
    // cope with more than it was told.
    const int announcedBlockSize = 512;
    const int blockSizes[]{ 1, 32, announcedBlockSize, 700 };

    for (const auto rate : rates)
        for (const auto blockSize : blockSizes)
            for (const auto channels : { 1, 2 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize) + ", " + juce::String (channels) + " channel(s)");

                ProcessorHarness host (rate, announcedBlockSize, channels);
                host.prepare();
                // The comparison below works both ways: these rates must report exactly 2 samples,
                // and 22050, 32000 and 176400 must report something else.
                const auto native = rate == 44100.0 || rate == 48000.0 || rate == 88200.0 || rate == 96000.0 || rate == 192000.0;
                EXPECT_EQ (host.processor->getLatencySamples() == 2, native) << "2 samples, or a resampled model's round trip";

                const auto length = (int) (rate * 0.15);
                auto signal = host.sine (length, 220.0);
                juce::AudioBuffer<float> block (channels, blockSize);
                int blockIndex = 0;

                for (int start = 0; start + blockSize <= length; start += blockSize, ++blockIndex)
                {
                    // Moves the controls about every 2048 samples whatever the block size: every
                    // 64 blocks of 32, every 4 of 512, every 2 of 700. The lower bound of 1 keeps
                    // the divisor from reaching zero for blocks above 2048. The index passed on
                    // still rises by one each time.
                    if (blockIndex % juce::jmax (1, 2048 / blockSize) == 0)
                        automate (*host.processor, blockIndex / juce::jmax (1, 2048 / blockSize));

                    for (int c = 0; c < channels; ++c)
                        block.copyFrom (c, 0, signal, c, start, blockSize);

                    host.process (block);

                    for (int c = 0; c < channels; ++c)
                        signal.copyFrom (c, start, block, c, 0, blockSize);
                }

                EXPECT_TRUE (allFinite (signal));
                // The signal lasts 0.15 s, less than the half-second gain ramp, so the level is
                // still rising and the threshold is set very low.
                EXPECT_GT (peak (signal, length / 2), 1.0e-4f) << "not silent";
                EXPECT_LT (peak (signal), 8.0f) << "no runaway filter or model";
            }
}

TEST (ProcessorChain, LeavesAudioUntouchedWhileNotPrepared)
{
    ProcessorHarness host (48000.0, 256);
    const auto input = host.sine (256, 440.0);

    // Each stage gets its own copy of one input, since processing overwrites the buffer.
    auto beforePreparation = input;
    host.process (beforePreparation);

    host.prepare();
    auto whilePrepared = input;
    host.process (whilePrepared);

    host.processor->releaseResources();
    auto afterRelease = input;
    host.process (afterRelease);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (beforePreparation.getSample (c, i), input.getSample (c, i));
            ASSERT_EQ (afterRelease.getSample (c, i), input.getSample (c, i));
        }

    // Shows that this input does change once prepared; otherwise a processor that never did
    // anything would pass the checks above.
    EXPECT_NE (whilePrepared.getSample (0, 100), input.getSample (0, 100));
}

TEST (ProcessorChain, DryOnlyIsTheInputTwoSamplesLateTimesTheOutputTrim)
{
    ProcessorHarness host (48000.0, 480);
    setPlain (*host.processor, "drymixKnob", 0.0f);
    setPlain (*host.processor, "outtrimKnob", 6.0f);
    host.prepare();

    // The gains ramp up from silence over half a second after the first preparation.
    const auto length = 48000;
    const auto input = host.sine (length, 330.0);
    auto output = input;
    host.processInBlocks (output, 480);

    const auto trim = juce::Decibels::decibelsToGain (6.0f);

    // At 48000 Hz the half-second ramp ends at sample 24000, so from 30000 on the gain is steady.
    // The index i - 2 allows for the delay, and 6 dB is a factor of about 1.995.
    for (int c = 0; c < 2; ++c)
        for (int i = 30000; i < length; ++i)
            ASSERT_NEAR (output.getSample (c, i), trim * input.getSample (c, i - 2), 1.0e-6f) << "channel " << c << ", sample " << i;
}

TEST (ProcessorChain, ProcessedPathIsInvertedAndTheDryPathIsNot)
{
    ProcessorHarness host (48000.0, 512);
    host.bypassModels();
    host.prepare();

    const auto length = 96000;
    const auto input = host.sine (length, 200.0);
    auto output = input;
    host.processInBlocks (output, 512);

    // With a pass-through model the wet path is -drive * autoGain * x, about -0.153 x at the
    // default drive, apart from the gentle filters.
    double correlation = 0.0, energy = 0.0;

    // Correlation divided by energy is the best-fitting gain between the delayed input and the
    // output: an output of exactly -0.153 x gives -0.153, and an uninverted one would be positive.
    // Starting at 60000 skips the one-second auto gain ramp of 48000 samples.
    for (int i = 60000; i < length; ++i)
    {
        correlation += (double) output.getSample (0, i) * input.getSample (0, i - 2);
        energy += (double) input.getSample (0, i - 2) * input.getSample (0, i - 2);
    }

    EXPECT_NEAR (correlation / energy, -0.153, 0.01);
}

TEST (ProcessorChain, StartupFadeRisesOverThreeBlocksAfterPreparation)
{
    // Each case: prepared twice (so every gain already sits at its target), then `silentBlocks`
    // silent blocks, then an impulse. Compared with the same processor without the fade, the
    // impulse's first output sample shows the fade's starting gain for that block.
    const std::pair<int, float> cases[]{ { 0, 0.25f }, { 1, 0.5f }, { 2, 0.75f }, { 3, 1.0f } };

    for (const auto& [silentBlocks, expectedGain] : cases)
    {
        ProcessorHarness faded (48000.0, 256), reference (48000.0, 256);

        for (auto* host : { &faded, &reference })
        {
            host->bypassModels();
            host->prepare();
            // One second plus a block, enough for the longest gain ramp to finish before the
            // second preparation.
            juce::AudioBuffer<float> silence (2, 48000 + 256);
            silence.clear();
            host->processInBlocks (silence, 256);
            host->prepare();
        }

        EXPECT_EQ (faded.processor->getSignalChain().getStartupFadeBlocks(), 3);
        // Must follow the second prepare, which sets the fade up again. From here the two
        // harnesses differ only in the fade.
        reference.processor->getSignalChain().skipStartupFade();

        juce::AudioBuffer<float> fadedOut (2, 256), referenceOut (2, 256);

        // With silentBlocks at 2, blocks 0 and 1 are silent and block 2 carries the impulse, where
        // the fade starts at 0.75.
        for (int b = 0; b <= silentBlocks; ++b)
        {
            fadedOut.clear();
            referenceOut.clear();

            if (b == silentBlocks)
                for (int c = 0; c < 2; ++c)
                {
                    fadedOut.setSample (c, 0, 0.5f);
                    referenceOut.setSample (c, 0, 0.5f);
                }

            faded.process (fadedOut);
            reference.process (referenceOut);
        }

        // Guards the division below: without a reference output there is no ratio to measure.
        ASSERT_NE (referenceOut.getSample (0, 0), 0.0f);
        EXPECT_NEAR (fadedOut.getSample (0, 0) / referenceOut.getSample (0, 0), expectedGain, 1.0e-5f) << silentBlocks << " silent blocks";
    }
}

TEST (ProcessorChain, GainRampsLastHalfASecondAndAutoGainOneSecond)
{
    ProcessorHarness host (48000.0, 500);
    host.prepare();

    juce::AudioBuffer<float> silence (2, 500);
    // Works in whole blocks of 500, so numSamples should be a multiple of that; 600 would run
    // 1000. The steps below add up to 23500, 24000, 47500 and 48000, which checks each ramp one
    // block before its end and exactly at it.
    auto runSamples = [&] (int numSamples)
    {
        for (int done = 0; done < numSamples; done += 500)
        {
            silence.clear();
            host.process (silence);
        }
    };

    runSamples (23500);
    EXPECT_TRUE (host.processor->getSignalChain().isDriveRamping());
    EXPECT_TRUE (host.processor->getSignalChain().isAutoGainRamping());
    runSamples (500);
    EXPECT_FALSE (host.processor->getSignalChain().isDriveRamping()) << "0.5 s is 24000 samples";
    EXPECT_TRUE (host.processor->getSignalChain().isAutoGainRamping());
    runSamples (23500);
    EXPECT_TRUE (host.processor->getSignalChain().isAutoGainRamping());
    runSamples (500);
    EXPECT_FALSE (host.processor->getSignalChain().isAutoGainRamping()) << "1.0 s is 48000 samples";

    // Both ramps have finished by now, so a ramp seen after the next block can only come from this
    // switch.
    setPlain (*host.processor, "autoGainButton", 1.0f);
    runSamples (500);
    EXPECT_TRUE (host.processor->getSignalChain().isAutoGainRamping()) << "switching auto gain on glides to the fixed gain";
    EXPECT_FLOAT_EQ (host.processor->getSignalChain().getAutoGainTarget(), 0.24244878f);
}

TEST (ProcessorChain, LowPassStaysStableBelowFortyKilohertz)
{
    for (const auto rate : { 22050.0, 32000.0 })
    {
        ProcessorHarness host (rate, 512);
        // Above half of both sample rates, which is 11025 and 16000 Hz, so the filter is asked for
        // a cutoff it cannot represent directly.
        setPlain (*host.processor, "lpKnob", 20000.0f);
        host.prepare();

        // A fixed seed gives the same noise on each run. Noise between -0.5 and 0.5 excites the
        // filter across the spectrum, where a sine would test one frequency.
        juce::Random random (7);
        juce::AudioBuffer<float> noise (2, (int) rate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);

        host.processInBlocks (noise, 512);
        EXPECT_TRUE (allFinite (noise)) << rate;
        EXPECT_LT (peak (noise), 4.0f) << rate;
    }
}

TEST (ProcessorChain, MetersShowTheOutputPeaksAndAgreeOnMono)
{
    ProcessorHarness stereo (48000.0, 512, 2), mono (48000.0, 512, 1);

    for (auto* host : { &stereo, &mono })
    {
        host->prepare();
        auto signal = host->sine (48000, 500.0);
        host->processInBlocks (signal, 512);

        const auto left = host->processor->getMeters().left.load();
        const auto right = host->processor->getMeters().right.load();
        EXPECT_GT (left, 0.0f);
        // The buffer was processed in place, so peak measures the output here, not the sine. The
        // bound allows twice that peak plus a small rounding margin.
        EXPECT_LE (left, 2.0f * peak (signal) + 1.0e-6f);

        if (host == &mono)
            EXPECT_EQ (left, right);
        else
            EXPECT_NE (left, right) << "the test signal differs between the channels";
    }
}

TEST (ProcessorChain, BlocksLongerThanAnnouncedSoundAsTheirSlicesOfTheAnnouncedSize)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (channels) + " channel(s)");
        ProcessorHarness whole (48000.0, 512, channels), sliced (48000.0, 512, channels);

        for (auto* host : { &whole, &sliced })
        {
            setPlain (*host->processor, "driveKnob", 0.6f);
            setPlain (*host->processor, "distruktSlider", 0.4f);
            setPlain (*host->processor, "drymixKnob", 70.0f);
            host->prepare();
        }

        // 4096 is 8 times 512, so the slice edges fall on the same samples in both runs. The extra
        // 1000 samples make the length a multiple of neither size.
        auto once = whole.sine (3 * 4096 + 1000, 220.0);
        auto inSlices = once;

        whole.processInBlocks (once, 4096);
        sliced.processInBlocks (inSlices, 512);

        // Compares exactly, with no tolerance: anything updated once per call instead of once per
        // slice would show up as a difference.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < once.getNumSamples(); ++i)
                ASSERT_EQ (once.getSample (c, i), inSlices.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}
