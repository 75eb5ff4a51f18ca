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
        Throws RenderError when a target would overwrite the input, is not named .wav or is a folder.
        Touches no folder: prepareOutputFolder does that once the render is about to start. */
    OutputPlan planOutputs (const RenderOptions& options);

    /** Makes the folder a render or a batch writes into if it is missing, and tries it by creating
        a file in it, before anything is rendered: a folder that takes no file is one error, not a
        render lost or one failure per file. Throws RenderError when the folder cannot be made or
        written to. */
    void prepareOutputFolder (const juce::File& folder);
} // namespace vexo::render
