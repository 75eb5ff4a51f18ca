#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vexo
{
    /** The root type of Vexo's saved state: the parameter tree's own type. */
    inline const juce::Identifier stateType{ "Vexo" };

    /** Makes a saved state (a project's or a preset's bytes) the parameter tree's state, and every
        parameter's value the one it holds. A block that is not one whole, usable Vexo state
        changes nothing. Returns whether the state was applied. [message thread]
    */
    bool restoreState (juce::AudioProcessorValueTreeState& parameterTree, const void* data, size_t numBytes);
} // namespace vexo
