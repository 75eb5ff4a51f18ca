#pragma once

#include "CommandLine.h"

#include "engine/PluginProcessor.h"

namespace vexo::render
{
    /** Restores a preset file through setStateInformation. The processor ignores a block that is not
        one whole value tree; here that is an error instead, checked with the processor's own reader
        before anything is applied. Throws RenderError. [message thread] */
    void applyPreset (ZuduzarezAudioProcessor& processor, const juce::File& presetFile);

    /** Sets each parameter by ID to a plain value, as a host would through its normalised value.
        A value outside the parameter's range is clamped, with a warning line through `warn`.
        Throws RenderError for an unknown ID, before any value changes. */
    void applySettings (ZuduzarezAudioProcessor& processor,
        const std::vector<ParameterSetting>& settings,
        const std::function<void (const juce::String&)>& warn);

    /** Loads a model document into every slot of both channels' banks, so whatever rate the
        processor prepares for runs it. Throws RenderError for a document that does not load; the
        banks are left untouched then. */
    void loadModelDocument (ZuduzarezAudioProcessor& processor, const juce::File& document);

    /** Sets a processor up as the command line asks: the --model document, then the --preset,
        then each --set, in that order. Throws RenderError. [message thread] */
    void applyOptions (ZuduzarezAudioProcessor& processor,
        const RenderOptions& options,
        const std::function<void (const juce::String&)>& warn);

    /** The file name of the document the prepared processor runs ("S950_48.json"), found by the
        bank slot in use; `customModel` names the --model document. */
    juce::String activeModelName (const ZuduzarezAudioProcessor& processor, const juce::String& customModel = {});
} // namespace vexo::render
