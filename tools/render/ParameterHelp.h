#pragma once

#include "engine/PluginProcessor.h"

namespace vexo::render
{
    /** The --set part of --help: every parameter of the processor's own tree with its ID, name,
        range, unit and default, one a line, so the help can never disagree with what --set accepts. */
    juce::String describeParameters (const ZuduzarezAudioProcessor& processor);
} // namespace vexo::render
