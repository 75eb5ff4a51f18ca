/*
 * Decides which files a render writes and refuses targets that cannot work. planOutputs turns the
 * options into paths and checks them for their extension, for being a folder and for landing on
 * the input. prepareOutputFolder is the later step that touches the disk: it makes the folder and
 * tries it with a file. Refusals are RenderErrors that start with the path concerned.
 */
#include "OutputPlan.h"

#include "RenderError.h"

#include <filesystem>

namespace vexo::render
{
    namespace
    {
        void checkWritable (const juce::File& folder)
        {
            // Permissions do not stop root, but a read-only file system or a full disk does: so
            // the folder is tried by creating a file in it, before anything is rendered.
            const juce::TemporaryFile probe (folder.getChildFile ("vexo-render-probe"));

            // The TemporaryFile deletes the probe when this function returns or throws, so the
            // trial leaves no file behind.
            if (probe.getFile().create().failed())
                throw RenderError ((folder.getFullPathName() + ": the output folder is not writable").toStdString());
        }

        void checkOutputTarget (const juce::File& target)
        {
            if (! target.hasFileExtension ("wav"))
                throw RenderError ((target.getFullPathName() + ": the output is a WAV file and its name must end in .wav").toStdString());

            if (target.isDirectory())
                throw RenderError ((target.getFullPathName() + ": is a folder").toStdString());
        }
    } // namespace

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;

        // Catches another path to the same file: "..", symbolic and hard links.
        std::error_code error;
        // With the error_code overload a path that does not exist gives false instead of an
        // exception, so an output not yet written counts as a different file.
        return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
    }

    OutputPlan planOutputs (const RenderOptions& options)
    {
        OutputPlan plan;

        if (! options.inputs.empty())
        {
            const auto& input = options.inputs.front();
            // The input's extension is dropped: "take.aif" becomes "take-vexo.wav" in the same
            // folder.
            plan.processed = options.output ? *options.output : input.getSiblingFile (input.getFileNameWithoutExtension() + "-vexo.wav");

            if (sameFile (plan.processed, input))
                throw RenderError ((plan.processed.getFullPathName() + ": the output would overwrite the input").toStdString());
        }
        else
        {
            plan.processed = options.output ? *options.output : juce::File::getCurrentWorkingDirectory().getChildFile ("vexo-demo.wav");
            plan.dry = plan.processed.getSiblingFile (plan.processed.getFileNameWithoutExtension() + "-dry.wav");
            // The name built above ends in .wav whatever OUTPUT was called, so only a folder of
            // that name can fail here.
            checkOutputTarget (plan.dry);
        }

        checkOutputTarget (plan.processed);
        return plan;
    }

    void prepareOutputFolder (const juce::File& folder)
    {
        if (! folder.isDirectory() && folder.createDirectory().failed())
            throw RenderError ((folder.getFullPathName() + ": the output folder cannot be created").toStdString());

        checkWritable (folder);
    }
} // namespace vexo::render
