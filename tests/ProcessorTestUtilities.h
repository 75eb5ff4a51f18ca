#pragma once

#include "engine/VexoProcessor.h"

namespace juce
{
    // One step of the framework's own dispatch loop. The product is built without modal loops,
    // which takes MessageManager::runDispatchLoopUntil away, so the tests pump with this.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vexo::test
{
    /** Delivers messages, timer callbacks and asynchronous updates for about `milliseconds`. */
    inline void runMessagesFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    /** Lets the parameter tree's timer copy parameter values into its "value" properties, as it
        would between a host's automation and its save. */
    inline void letTreeCatchUp()
    {
        runMessagesFor (150);
    }

    inline juce::RangedAudioParameter& parameter (VexoProcessor& processor, const juce::String& id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    inline void setPlain (VexoProcessor& processor, const juce::String& id, float plainValue)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    inline float plain (VexoProcessor& processor, const juce::String& id)
    {
        return processor.getParameterTree().getRawParameterValue (id)->load();
    }

    /** The processor's state as a host would save it. */
    inline juce::MemoryBlock savedState (VexoProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
} // namespace vexo::test
