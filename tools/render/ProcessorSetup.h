#pragma once

#include "CommandLine.h"

#include "engine/VexoProcessor.h"

#include <functional>
#include <memory>
#include <optional>

namespace vexo::render
{
    /** What the command line asks a processor to be set to, read and checked once. Every processor
        of a batch is set up from the same bytes, so a --preset or --model file that changes or
        vanishes meanwhile changes nothing, and setting a processor up cannot fail. */
    class ProcessorSetup
    {
    public:
        /** Reads the --model document, then the --preset, then each --set, in that order. A preset
            must be one whole Vexo value tree (the processor would ignore anything else; here it is
            an error), checked with the processor's own reader. A --set value outside its
            parameter's range is clamped, with a warning line through `warn`. Throws RenderError
            for a file that does not load or an unknown parameter ID. */
        static ProcessorSetup load (const RenderOptions& options, const std::function<void (const juce::String&)>& warn);

        /** Loads the model document into every slot of both channels' banks, so whatever rate the
            processor prepares for runs it; restores the preset through setStateInformation; then
            sets each --set value as a host would, through its normalised value. [message thread] */
        void applyTo (VexoProcessor& processor) const;

    private:
        std::unique_ptr<const MachineModel> model; // null: the embedded documents
        double modelRate = 0.0;                    // the rate the model plays at
        std::optional<juce::MemoryBlock> preset;
        std::vector<ParameterSetting> settings; // each ID known, each value within its range
    };

    /** The file name of the document the prepared processor runs ("S950_48.json"), found by the
        bank slot in use; `customModel` names the --model document. */
    juce::String activeModelName (const VexoProcessor& processor, const juce::String& customModel = {});
} // namespace vexo::render
