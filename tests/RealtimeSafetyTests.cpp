// Counts heap allocations and mutex locks made on the calling thread while a probe is armed, to
// show that steady-state block processing does neither.

#include "ProcessorHarness.h"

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
