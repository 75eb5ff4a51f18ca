/*
 * Passes processors between the message thread, which builds and destroys them in tend(), and the
 * workers, which call take() and giveBack(). One mutex guards both queues; `demand` wakes the
 * message thread and `readyChanged` a waiting worker. The message thread has to keep calling
 * tend() while workers run, or take() can wait forever.
 */
#include "ProcessorSupply.h"

namespace vexo::render
{
    ProcessorSupply::ProcessorSupply (std::function<Processor()> factory, int stockSize)
        : makeProcessor (std::move (factory))
        , stock ((size_t) juce::jmax (1, stockSize))
    {
        ready.push_back (makeProcessor());
    }

    void ProcessorSupply::tend (int timeoutMs)
    {
        std::deque<Processor> toDestroy;

        {
            std::unique_lock hold (lock);
            demand.wait_for (hold, std::chrono::milliseconds (timeoutMs), [this]
                { return ready.size() < stock || ! used.empty(); });
            // Swapped out under the lock and destroyed after it is released, so slow destructors
            // do not hold up the workers.
            toDestroy.swap (used);
        }

        toDestroy.clear();

        for (;;)
        {
            {
                const std::scoped_lock hold (lock);

                // Only this thread adds to `ready`, so the queue can only shrink between this
                // check and the push: the stock is not exceeded.
                if (ready.size() >= stock)
                    return;
            }

            // Built outside the lock, so the workers can take the ones already ready meanwhile.
            auto fresh = makeProcessor();

            {
                const std::scoped_lock hold (lock);
                ready.push_back (std::move (fresh));
            }

            readyChanged.notify_one();
        }
    }

    ProcessorSupply::Processor ProcessorSupply::take()
    {
        std::unique_lock hold (lock);
        demand.notify_one();
        readyChanged.wait (hold, [this]
            { return ! ready.empty(); });
        auto processor = std::move (ready.front());
        ready.pop_front();
        demand.notify_one();
        return processor;
    }

    void ProcessorSupply::giveBack (Processor processor)
    {
        const std::scoped_lock hold (lock);
        used.push_back (std::move (processor));
        demand.notify_one();
    }
} // namespace vexo::render
