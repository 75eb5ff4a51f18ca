#pragma once

#include "CommandLine.h"

#include <vector>

namespace vexo::render
{
    /** One file of a batch and where its render goes. */
    struct BatchItem
    {
        juce::File input;
        juce::File output;
    };

    /** True when the options ask for a batch rather than one file or the demo: several inputs, a
        folder among them, or -o naming a folder (typed with a trailing slash, or an existing folder
        whose name does not end in .wav). */
    bool isBatch (const RenderOptions& options);

    /** The files of a batch, in a stable order. A named file goes straight into the output folder;
        a folder is searched recursively for .wav, .aif and .aiff files, which keep their layout
        under a folder of the searched folder's name. Outputs are WAV files of the input's name.
        Files inside the output folder are never taken as inputs.

        Throws RenderError for arguments that cannot make a batch, before anything is written: no
        output folder, an input that does not exist, two inputs landing on one output, an output
        that would replace its input. */
    std::vector<BatchItem> planBatch (const RenderOptions& options);
} // namespace vexo::render
