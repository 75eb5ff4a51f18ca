#pragma once

#include "engine/VexoProcessor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vexo::render
{
    /** Fresh, fully set-up processors for the threads of a batch: one for each worker, which starts
        every file it renders from a settled copy, and one to settle for each rate and layout. They
        are built and destroyed on the message thread (where the parameter tree and its timer expect
        to live): the message thread calls tend(), the workers take() a processor and giveBack() the
        used one. */
    class ProcessorSupply
    {
    public:
        using Processor = std::unique_ptr<VexoProcessor>;

        /** Builds the first processor at once, so one that cannot be built fails before any
            thread starts. Later the factory runs in tend() while the workers do, where it must not
            throw. [message thread] */
        ProcessorSupply (std::function<Processor()> factory, int stock);

        /** Builds processors until `stock` are ready and destroys those given back; waits at most
            `timeoutMs` for a worker to want more. [message thread] */
        void tend (int timeoutMs);

        /** A ready processor, waiting for one if need be. [any thread] */
        Processor take();

        /** Hands a used processor back for destruction on the message thread. [any thread] */
        void giveBack (Processor used);

    private:
        std::function<Processor()> makeProcessor;
        const size_t stock;
        std::mutex lock;
        std::condition_variable readyChanged, demand;
        std::deque<Processor> ready, used;
    };
} // namespace vexo::render
