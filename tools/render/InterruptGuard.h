#pragma once

namespace vexo::render
{
    /** While one exists, SIGINT and SIGTERM do not end the process: they only raise a flag, so the
        batch can stop between blocks, remove its unfinished temporary files and exit on its own
        terms. The previous handlers come back when it goes. */
    class InterruptGuard
    {
    public:
        InterruptGuard();
        ~InterruptGuard();

        InterruptGuard (const InterruptGuard&) = delete;
        InterruptGuard& operator= (const InterruptGuard&) = delete;

        /** True once a signal has arrived. Safe from any thread. */
        static bool interrupted();

        /** The signal that arrived, 0 if none. */
        static int signalNumber();
    };
} // namespace vexo::render
