/*
 * Decides whether the arguments ask for a batch and, if so, pairs the input files with the outputs
 * they will be written to. planBatch first settles that -o can be a folder, then gathers
 * candidates in the order the inputs were named, and last drops repeats and refuses clashes.
 * Nothing is created or written on the way, so a refusal, thrown as RenderError, leaves the disk
 * as it was.
 */
#include "BatchPlan.h"

#include "OutputPlan.h"
#include "RenderError.h"

#include <algorithm>
#include <map>

namespace vexo::render
{
    namespace
    {
        [[noreturn]] void refuse (const juce::String& message)
        {
            throw RenderError (message.toStdString());
        }

        bool isAudioFileName (const juce::File& file)
        {
            return file.hasFileExtension ("wav;aif;aiff");
        }

        juce::File outputFor (const juce::File& folder, const juce::String& relativePath)
        {
            return folder.getChildFile (relativePath).withFileExtension ("wav");
        }

        void addFolder (const juce::File& folder, const juce::File& outputFolder, std::vector<BatchItem>& items)
        {
            const auto found = folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles);
            std::vector<juce::File> files;

            // Without the second test, renders from an earlier run in an output folder below the
            // searched one would be taken as new inputs.
            for (const auto& file : found)
                if (isAudioFileName (file) && ! file.isAChildOf (outputFolder))
                    files.push_back (file);

            // findChildFiles promises no order, so sorting is what keeps the plan the same from
            // run to run.
            std::sort (files.begin(), files.end());

            // With -o out and the folder songs, songs/a/kick.aif goes to out/songs/a/kick.wav.
            for (const auto& file : files)
                items.push_back ({ file, outputFor (outputFolder, folder.getFileName() + "/" + file.getRelativePathFrom (folder)) });
        }
    } // namespace

    bool isBatch (const RenderOptions& options)
    {
        if (options.inputs.size() > 1 || options.outputNamedAsFolder)
            return true;

        if (std::any_of (options.inputs.begin(), options.inputs.end(), [] (const juce::File& f)
                { return f.isDirectory(); }))
            return true;

        return options.output && options.output->isDirectory() && ! options.output->hasFileExtension ("wav");
    }

    std::vector<BatchItem> planBatch (const RenderOptions& options)
    {
        if (! options.output)
            refuse ("rendering several files or a folder needs -o and the folder to write them to");

        const auto outputFolder = *options.output;

        // A name ending in .wav passes only when it was typed with a trailing slash; an existing
        // file is refused either way.
        if (outputFolder.existsAsFile() || (! options.outputNamedAsFolder && outputFolder.hasFileExtension ("wav")))
            refuse ("-o " + outputFolder.getFullPathName() + " names one file, which takes one input; give a folder to render several files or a folder");

        std::vector<BatchItem> items;

        for (const auto& input : options.inputs)
        {
            if (input.isDirectory())
                addFolder (input, outputFolder, items);
            else if (input.existsAsFile())
                items.push_back ({ input, outputFor (outputFolder, input.getFileName()) });
            else
                refuse (input.getFullPathName() + ": no such file or folder");
        }

        // The same file named twice (by a glob and its folder, say) is rendered once.
        std::vector<BatchItem> unique;
        std::map<juce::String, juce::File> inputForOutput;

        for (const auto& item : items)
        {
            // Clashes are found by output path: kick.aif and kick.wav from one folder both give
            // kick.wav and are refused, while one file listed twice with the same output is
            // dropped.
            const auto key = item.output.getFullPathName();

            if (const auto earlier = inputForOutput.find (key); earlier != inputForOutput.end())
            {
                if (sameFile (earlier->second, item.input))
                    continue;

                refuse (earlier->second.getFullPathName() + " and " + item.input.getFullPathName() + " would both be written to " + key);
            }

            // A .wav named directly from inside the output folder maps onto itself and ends up
            // here.
            if (sameFile (item.input, item.output))
                refuse (key + ": the output would overwrite the input");

            inputForOutput.emplace (key, item.input);
            unique.push_back (item);
        }

        if (unique.empty())
            refuse ("no .wav, .aif or .aiff files found in the inputs");

        return unique;
    }
} // namespace vexo::render
