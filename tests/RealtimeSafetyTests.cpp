// Counts heap allocations and mutex locks made on the calling thread while a probe is armed, to
// show that steady-state block processing does neither.

#include "ProcessorHarness.h"
#include "UserModelDocuments.h"

#include "presets/PresetChangeTracker.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>
#include <thread>

using namespace vexo;

namespace
{
    thread_local bool probeArmed = false;
    thread_local int allocations = 0;
    thread_local int locks = 0;

    void* countedAllocation (std::size_t size)
    {
        if (probeArmed)
            ++allocations;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    struct ScopedProbe
    {
        ScopedProbe()
        {
            allocations = 0;
            locks = 0;
            probeArmed = true;
        }

        ~ScopedProbe() { probeArmed = false; }
    };
} // namespace

void* operator new (std::size_t size)
{
    return countedAllocation (size);
}
void* operator new[] (std::size_t size)
{
    return countedAllocation (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (probeArmed)
        ++locks;

    return realLock (mutex);
}

using namespace vexo::test;

TEST (RealtimeSafety, ProbeSeesAllocationsAndLocks)
{
    ScopedProbe probe;
    auto* p = new int (3);
    delete p;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (locks, 1);
}

TEST (RealtimeSafety, SteadyStateBlocksNeitherAllocateNorLock)
{
    // 22050 Hz runs the model through the resampler.
    for (const auto rate : { 48000.0, 22050.0 })
        for (const auto channels : { 1, 2 })
        {
            ProcessorHarness host (rate, 512, channels);
            host.prepare();

            auto signal = host.sine (512, 440.0);
            host.process (signal);

            for (int block = 0; block < 40; ++block)
            {
                // Automation arrives from another thread in a host; here it is set between blocks,
                // outside the probe, and the block must pick it up without allocating.
                setPlain (*host.processor, "driveKnob", 0.15f + 0.02f * (float) block);
                setPlain (*host.processor, "distruktSlider", 1.0f - 0.02f * (float) block);
                setPlain (*host.processor, "lpKnob", 20000.0f - 300.0f * (float) block);
                setPlain (*host.processor, "hpKnob", 20.0f + 10.0f * (float) block);
                setPlain (*host.processor, "autoGainButton", block % 7 == 0 ? 1.0f : 0.0f);
                setPlain (*host.processor, "monoButton", block % 3 == 0 ? 0.0f : 1.0f);

                auto input = host.sine (block % 2 == 0 ? 512 : 100, 440.0);
                ScopedProbe probe;
                host.process (input);
                ASSERT_EQ (allocations, 0) << rate << " Hz, " << channels << " channel(s), block " << block;
                ASSERT_EQ (locks, 0) << rate << " Hz, " << channels << " channel(s), block " << block;
            }
        }
}

TEST (RealtimeSafety, RestingOnSilenceAndWakingNeitherAllocateNorLock)
{
    // 192000 Hz runs the model that takes the drive as an input, 22050 Hz one through the resampler.
    for (const auto rate : { 48000.0, 192000.0, 22050.0 })
    {
        ProcessorHarness host (rate, 512);
        host.prepare();
        auto rested = false;

        for (int block = 0; block < (int) (1.5 * rate / 512); ++block)
        {
            // A tone now and then wakes the chain from its rest; the drive moves in the silence.
            auto input = host.sine (512, 440.0);

            if (block % 97 != 0)
                input.clear();

            if (block % 41 == 0)
                setPlain (*host.processor, "driveKnob", 0.3f + 0.01f * (float) (block % 50));

            ScopedProbe probe;
            host.process (input);
            ASSERT_EQ (allocations, 0) << rate << " Hz, block " << block;
            ASSERT_EQ (locks, 0) << rate << " Hz, block " << block;
            rested = rested || host.processor->getSignalChain().getPlayingBank().isResting (0);
        }

        EXPECT_TRUE (rested) << rate << " Hz";
    }
}

TEST (RealtimeSafety, BlocksLongerThanAnnouncedNeitherAllocateNorLock)
{
    // A host that prepares for 512 and then sends whatever it likes, up to eight times that.
    const int sizes[]{ 513, 1024, 4096, 700, 3000, 4095, 512, 2049 };

    for (const auto rate : { 44100.0, 176400.0 })
        for (const auto channels : { 1, 2 })
        {
            ProcessorHarness host (rate, 512, channels);
            host.prepare();

            for (const auto size : sizes)
            {
                auto longBlock = host.sine (size, 220.0);
                ScopedProbe probe;
                host.process (longBlock);
                ASSERT_EQ (allocations, 0) << channels << " channel(s), block of " << size;
                ASSERT_EQ (locks, 0) << channels << " channel(s), block of " << size;
            }
        }
}

TEST (RealtimeSafety, OurParameterListenersTakeNoLockOnTheAudioThread)
{
    // A host's audio thread tells every listener of a parameter about its automation. The
    // framework locks its own listener list there; a listener of ours must add nothing to that.
    ProcessorHarness host (48000.0, 512, 2);
    host.prepare();
    auto& tree = host.processor->getParameterTree();
    auto* drive = tree.getParameter ("driveKnob");

    const auto countOneChange = [drive] (float value)
    {
        std::pair<int, int> counted;
        std::thread audioThread ([&]
            {
                ScopedProbe probe;
                drive->setValueNotifyingHost (value);
                counted = { allocations, locks }; });
        audioThread.join();
        return counted;
    };

    const auto frameworkAlone = countOneChange (0.4f);
    const PresetChangeTracker anotherTracker (tree, "modifiedForTest");
    const auto withTracker = countOneChange (0.6f);

    EXPECT_EQ (withTracker.first, frameworkAlone.first) << "allocations";
    EXPECT_EQ (withTracker.second, frameworkAlone.second) << "locks";
}

TEST (RealtimeSafety, ChangingModelsWhilePlayingNeitherAllocatesLocksNorClicks)
{
    // A user loading models and going back to the built-in machine at random moments while the
    // host plays: one model at the host's rate, one through the resampler. Every change fades the
    // output out and in over 5 ms, so from one sample to the next the output moves by no more than
    // the machines' own sound does, plus its peak over the fade's length.
    juce::TemporaryFile resampled (".json"), native (".json");

    writeUserDocument (resampled.getFile(), "S950_44.json", 44100.0);
    writeUserDocument (native.getFile(), "S950_44.json", 48000.0);

    constexpr double rate = 48000.0;
    const auto length = (int) (3.0 * rate);
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (11);

    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (180.0 + 70.0 * c) * i / rate) + 0.05f * (random.nextFloat() - 0.5f));

    const auto largestStep = [] (const juce::AudioBuffer<float>& signal, int from)
    {
        auto step = 0.0f;

        for (int c = 0; c < signal.getNumChannels(); ++c)
            for (int i = from + 1; i < signal.getNumSamples(); ++i)
                step = std::max (step, std::abs (signal.getSample (c, i) - signal.getSample (c, i - 1)));

        return step;
    };

    // Each machine alone, settled: how far its own sound moves from sample to sample, and its peak.
    auto machinesStep = 0.0f, machinesPeak = 0.0f;

    for (const auto* document : std::initializer_list<const juce::TemporaryFile*>{ nullptr, &resampled, &native })
    {
        ProcessorHarness alone (rate, 512);

        if (document != nullptr)
            ASSERT_TRUE (alone.processor->loadUserModel (document->getFile()));

        alone.prepareSettled();
        auto output = input;
        alone.processInBlocks (output, 512);
        machinesStep = std::max (machinesStep, largestStep (output, 4096));
        machinesPeak = std::max (machinesPeak, output.getMagnitude (4096, length - 4096));
    }

    ProcessorHarness host (rate, 512);
    host.prepareSettled();
    auto output = input;
    const int sizes[]{ 512, 64, 1, 300, 512, 17 };
    int changes = 0;

    for (int start = 0, block = 0, nextChange = 3; start < length; ++block)
    {
        if (block == nextChange)
        {
            // The message thread: a new model, or back to the built-in one, and the models left freed.
            const auto choice = random.nextInt (3);
            ASSERT_TRUE (choice == 0 ? (host.processor->useBuiltInMachine(), true) : host.processor->loadUserModel ((choice == 1 ? resampled : native).getFile()));
            host.processor->getSignalChain().collectRetiredVoice();
            nextChange = block + 1 + random.nextInt (40);
            ++changes;
        }

        const auto n = std::min (sizes[block % (int) std::size (sizes)], length - start);
        juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), 2, start, n);
        ScopedProbe probe;
        host.process (slice);
        ASSERT_EQ (allocations, 0) << "block " << block;
        ASSERT_EQ (locks, 0) << "block " << block;
        start += n;
    }

    const auto fadeLength = (float) (0.005 * rate); // the 5 ms the product promises, not its constant
    EXPECT_GT (changes, 20);
    EXPECT_LE (largestStep (output, 0), machinesStep + machinesPeak / fadeLength);
}
