#include "StateRestorer.h"

#include "state/ParameterEntries.h"
#include "state/SavedStateReader.h"

namespace vexo
{
    bool restoreState (juce::AudioProcessorValueTreeState& parameterTree, const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return false;

        auto restored = readSavedState (data, numBytes);

        // Another plug-in's state, or a few bytes that happen to decode as a tree, would otherwise
        // become this instance's: every later save would then carry the foreign root.
        if (! restored.isValid() || ! restored.hasType (stateType) || ! parameterEntriesAreUsable (restored))
            return false;

        parameterTree.replaceState (restored);

        for (auto* parameter : parameterTree.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            auto& raw = *parameterTree.getRawParameterValue (ranged->paramID);

            // The tree passes a restored value on only when it differs from the last one it saw, and
            // it compares snapped values: a switch that a host left at 0.7 already reads as "on", so
            // restoring "on" would leave the host seeing 0.7. Every parameter takes its restored value.
            const auto restoredValue = ranged->convertTo0to1 (raw.load());

            if (ranged->getValue() != restoredValue)
                ranged->setValueNotifyingHost (restoredValue);

            // The parameter took the offered value clamped into its range and onto its steps; the tree
            // keeps that, not the raw one, so the next save restores to exactly the same bytes.
            parameterTree.state.getChildWithProperty ("id", ranged->paramID).setProperty ("value", (double) raw.load(), nullptr);
        }

        return true;
    }
} // namespace vexo
