#pragma once

#include "engine/PluginProcessor.h"

namespace vexo::test
{
    /** Lets the parameter tree's timer copy parameter values into its "value" properties, as it
        would between a host's automation and its save. */
    inline void letTreeCatchUp()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    }

    inline juce::RangedAudioParameter& parameter (ZuduzarezAudioProcessor& processor, const juce::String& id)
    {
        auto* p = processor.parameterTree->getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    inline void setPlain (ZuduzarezAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    inline float plain (ZuduzarezAudioProcessor& processor, const juce::String& id)
    {
        return processor.parameterTree->getRawParameterValue (id)->load();
    }
} // namespace vexo::test
