#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vexo
{
    /** Sets the parameter tree's "modified" property as soon as any parameter differs from the value
        it had when the current preset was loaded or saved, whether the window is open or not.

        A restored state (a loaded preset or the host's project) becomes the new reference by itself;
        after a save, call `rememberCurrentValues`. The tree must outlive the tracker.
        [message thread], except that parameters may report changes from any thread: those are
        seen once the tree has copied them into its state, which it does on the message thread.
    */
    class PresetChangeTracker : private juce::AudioProcessorParameter::Listener, private juce::ValueTree::Listener, private juce::AsyncUpdater
    {
    public:
        PresetChangeTracker (juce::AudioProcessorValueTreeState& treeToWatch, const juce::Identifier& modifiedProperty);
        ~PresetChangeTracker() override;

        /** Takes every parameter's present value as the preset's own. */
        void rememberCurrentValues();

        /** True when some parameter differs from the preset's value. */
        bool differsFromPreset() const;

    private:
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
        void valueTreeRedirected (juce::ValueTree& newState) override;
        void handleAsyncUpdate() override;

        juce::AudioProcessorValueTreeState& tree;
        const juce::Identifier modifiedPropertyId;
        const juce::Identifier valuePropertyId{ "value" };
        juce::Array<juce::AudioProcessorParameter*> parameters;
        std::vector<float> presetValues;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetChangeTracker)
    };
} // namespace vexo
