#pragma once

#include "CommandLine.h"

namespace vexo::render
{
    /** Where a render writes: the processed file and, for the demo, the dry one beside it. */
    struct OutputPlan
    {
        juce::File processed;
        juce::File dry;
    };

    /** True when both name one file, also by another path ("..", symbolic or hard links). */
    bool sameFile (const juce::File& a, const juce::File& b);

    /** For a render of one input file or of the demo. Works out the output files from the options: OUTPUT, or the input's name with "-vexo", or
        "vexo-demo.wav" in the working folder; the demo's dry file is the processed name with "-dry".
        Throws RenderError when a target would overwrite the input, is not named .wav, is a folder, or
        its folder is missing or not writable. */
    OutputPlan planOutputs (const RenderOptions& options);

    /** Makes the output folder of a batch if it is missing and tries it as planOutputs tries the
        folder of one output, so a folder that takes no file is one error, not one per file.
        Throws RenderError when the folder cannot be made or written to. */
    void prepareBatchFolder (const juce::File& folder);
} // namespace vexo::render
