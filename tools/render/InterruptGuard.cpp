/*
 * Routes SIGINT and SIGTERM to a handler that only stores the signal's number, for other code to
 * poll, and restores the earlier handlers on destruction. The saved handlers are shared, so only
 * one guard may exist at a time.
 */
#include "InterruptGuard.h"

#include <atomic>
#include <csignal>

namespace vexo::render
{
    namespace
    {
        // Lock-free, so the handler may write it.
        std::atomic<int> receivedSignal{ 0 };
        static_assert (std::atomic<int>::is_always_lock_free);

        struct sigaction previousInterrupt, previousTerminate;

        void recordSignal (int number)
        {
            receivedSignal.store (number);
        }
    } // namespace

    InterruptGuard::InterruptGuard()
    {
        struct sigaction action = {};
        action.sa_handler = recordSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, &previousInterrupt);
        sigaction (SIGTERM, &action, &previousTerminate);
    }

    InterruptGuard::~InterruptGuard()
    {
        sigaction (SIGINT, &previousInterrupt, nullptr);
        sigaction (SIGTERM, &previousTerminate, nullptr);
    }

    bool InterruptGuard::interrupted()
    {
        return receivedSignal.load() != 0;
    }

    int InterruptGuard::signalNumber()
    {
        // The latest signal wins, and the number is kept even after the guard has gone.
        return receivedSignal.load();
    }
} // namespace vexo::render
