#include "PresetChangeTracker.h"

#include <cmath>

namespace vexo
{
    PresetChangeTracker::PresetChangeTracker (juce::AudioProcessorValueTreeState& treeToWatch, const juce::Identifier& modifiedProperty)
        : tree (treeToWatch)
        , modifiedPropertyId (modifiedProperty)
        , parameters (treeToWatch.processor.getParameters())
    {
        rememberCurrentValues();

        for (auto* parameter : parameters)
            parameter->addListener (this);

        tree.state.addListener (this);
    }

    PresetChangeTracker::~PresetChangeTracker()
    {
        tree.state.removeListener (this);

        for (auto* parameter : parameters)
            parameter->removeListener (this);

        cancelPendingUpdate();
    }

    void PresetChangeTracker::rememberCurrentValues()
    {
        presetValues.clear();

        for (auto* parameter : parameters)
            presetValues.push_back (parameter->getValue());
    }

    bool PresetChangeTracker::differsFromPreset() const
    {
        // The tree hands a restored value through a conversion to the parameter's range and back,
        // which may move it by a rounding step; a change the user makes is always far larger.
        constexpr float sameValueTolerance = 1.0e-5f;

        for (size_t i = 0; i < presetValues.size(); ++i)
            if (std::abs (parameters.getUnchecked ((int) i)->getValue() - presetValues[i]) > sameValueTolerance)
                return true;

        return false;
    }

    void PresetChangeTracker::parameterValueChanged (int, float)
    {
        // Looked at later, where the tree may be changed. A change from another thread (a host's
        // automation) is seen once the tree has copied it, on the message thread: posting a message
        // from the audio thread would take a lock. So would existsAndIsCurrentThread(); this check
        // reads the message thread's id without one.
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            triggerAsyncUpdate();
    }

    void PresetChangeTracker::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
    {
        if (property == valuePropertyId)
            triggerAsyncUpdate();
    }

    void PresetChangeTracker::valueTreeRedirected (juce::ValueTree& newState)
    {
        // Read from the restored state itself, not from the parameters: the tree sets those from it in
        // a listener of its own, which may be told before or after this one.
        presetValues.clear();

        for (auto* parameter : parameters)
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto node = ranged != nullptr ? newState.getChildWithProperty ("id", ranged->paramID) : juce::ValueTree();

            // A node without a value gives the parameter its default, as the tree does.
            if (ranged != nullptr && node.hasProperty (valuePropertyId))
                presetValues.push_back (ranged->convertTo0to1 ((float) node[valuePropertyId]));
            else
                presetValues.push_back (parameter->getDefaultValue());
        }
    }

    void PresetChangeTracker::handleAsyncUpdate()
    {
        auto& state = tree.state;

        if (! (bool) state[modifiedPropertyId] && differsFromPreset())
            state.setProperty (modifiedPropertyId, true, nullptr);
    }
} // namespace vexo
