/*
 * Turns the options into a checked ProcessorSetup and puts that onto processors. load reads the
 * files into memory and raises the errors and warnings; applyTo then works from the stored model,
 * preset bytes and settings without going back to disk, so it can run for many processors. Order
 * matters in applyTo: the model goes in first, the preset next, and the single settings last, so
 * that they override the preset. activeModelName reports afterwards which model a processor really
 * runs.
 */
#include "ProcessorSetup.h"

#include "RenderError.h"

#include "models/UserModelDocument.h"
#include "state/ParameterEntries.h"
#include "state/ParameterTable.h"
#include "state/SavedStateReader.h"
#include "state/UserModelState.h"

namespace vexo::render
{
    namespace
    {
        // `what` only words the message for a missing file; a file that exists but fails to load
        // gets its own message.
        juce::MemoryBlock readWholeFile (const juce::File& file, const juce::String& what)
        {
            if (! file.existsAsFile())
                throw RenderError ((file.getFullPathName() + ": no such " + what).toStdString());

            juce::MemoryBlock bytes;

            if (! file.loadFileAsData (bytes))
                throw RenderError ((file.getFullPathName() + ": cannot be read").toStdString());

            return bytes;
        }

        juce::String plainText (float value)
        {
            return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        }

        // Both results come from one read of the file, so the model and its stated rate cannot
        // belong to different versions of it. Whatever standard exception the parsing throws
        // becomes a RenderError that names the document. A `statedRate` of zero or less is how
        // load() learns that the document gives no rate.
        std::unique_ptr<const MachineModel> readModelDocument (const juce::File& document, double& statedRate)
        {
            const auto bytes = readWholeFile (document, "model document");
            auto model = std::make_unique<MachineModel>();

            try
            {
                model->loadDocument (bytes);
                statedRate = MachineModel::describeDocument (bytes).trainedRate;
            }
            catch (const std::exception& error)
            {
                throw RenderError ((document.getFullPathName() + ": not a usable model document: " + juce::String (error.what())).toStdString());
            }

            return model;
        }

        // The checks go from general to specific, so the message names the first thing wrong:
        // bytes that do not decode, a tree of another type, then a parameter value that is not
        // finite. The raw bytes are returned rather than the tree, because setStateInformation
        // takes bytes.
        juce::MemoryBlock readPreset (const juce::File& presetFile)
        {
            auto bytes = readWholeFile (presetFile, "preset file");
            const auto tree = vexo::readSavedState (bytes.getData(), bytes.getSize());

            if (! tree.isValid())
                throw RenderError ((presetFile.getFullPathName() + ": not a Vexo preset (the saved state does not decode)").toStdString());

            if (! tree.hasType ("Vexo"))
                throw RenderError ((presetFile.getFullPathName() + ": a saved state of \"" + tree.getType().toString() + "\", not of Vexo").toStdString());

            if (! vexo::parameterEntriesAreUsable (tree))
                throw RenderError ((presetFile.getFullPathName() + ": not a usable Vexo preset (a parameter value is not a finite number)").toStdString());

            return bytes;
        }

        /** The table the processor builds its parameter tree from, so an ID found here is one the
            tree has, with the same range. */
        const vexo::ParameterInfo* findParameter (const juce::String& id)
        {
            for (const auto* entry : vexo::parameters::hostOrder)
                if (id == entry->id)
                    return entry;

            return nullptr;
        }

        // Works in two passes: all IDs are looked up before the first value is clamped, so an
        // unknown ID ends the run without range warnings printed ahead of it. The order of the
        // settings and any repeated IDs are kept, so when they are applied the last value for an
        // ID wins.
        std::vector<ParameterSetting> checkSettings (const std::vector<ParameterSetting>& settings,
            const std::function<void (const juce::String&)>& warn)
        {
            for (const auto& setting : settings)
                if (findParameter (setting.id) == nullptr)
                {
                    juce::StringArray ids;

                    for (const auto* entry : vexo::parameters::hostOrder)
                        ids.add (entry->id);

                    throw RenderError (("unknown parameter \"" + setting.id + "\"; the parameters are " + ids.joinIntoString (", ")).toStdString());
                }

            std::vector<ParameterSetting> clamped;

            for (const auto& setting : settings)
            {
                const auto& entry = *findParameter (setting.id);
                // With a range of 0 to 1, a setting of 1.5 becomes 1 and is reported; a value
                // exactly on a bound passes without a warning.
                const auto value = juce::jlimit (entry.minimum, entry.maximum, setting.value);

                if (value != setting.value)
                    warn ("warning: " + setting.id + " = " + plainText (setting.value) + " is outside " + plainText (entry.minimum) + " to " + plainText (entry.maximum) + "; using " + plainText (value));

                clamped.push_back ({ setting.id, value });
            }

            return clamped;
        }
    } // namespace

    ProcessorSetup ProcessorSetup::load (const RenderOptions& options, const std::function<void (const juce::String&)>& warn)
    {
        ProcessorSetup setup;

        if (options.model)
        {
            double statedRate = 0.0;
            setup.model = readModelDocument (*options.model, statedRate);
            // The fallback keeps modelRate above zero for a document that states no rate; the
            // warning below tells the user which rate was assumed.
            setup.modelRate = statedRate > 0.0 ? statedRate : MachineModel::assumedTrainedRate;

            if (statedRate <= 0.0)
                warn ("warning: " + options.model->getFileName() + " does not say the rate it was trained at (\"sample_rate\" in \"model_data\"): " + juce::String (juce::roundToInt (MachineModel::assumedTrainedRate)) + " Hz assumed");
        }

        if (options.preset)
        {
            setup.preset = readPreset (*options.preset);

            // A model saved in the preset that cannot play leaves the built-in machine playing.
            const auto saved = vexo::readSavedState (setup.preset->getData(), setup.preset->getSize()).getChildWithName (userModelState::type);

            // When --model is given, applyTo() switches away from the preset's model, so damage in
            // that one would not be heard and needs no warning.
            if (saved.isValid() && ! options.model)
            {
                const auto name = saved.getProperty (userModelState::name).toString().quoted();

                try
                {
                    // The parsed document is thrown away: the call is made only to see whether it
                    // throws. A failure is a warning and not an error, since the rest of the
                    // preset still applies.
                    UserModelDocument::fromBytes (userModelState::documentOf (saved, UserModelDocument::largestFileBytes), name, name);
                }
                catch (const std::exception&)
                {
                    warn ("warning: the model saved in " + options.preset->getFileName() + ", " + name + ", is damaged: playing the built-in machine");
                }
            }
        }

        // Settings are checked after the files, so a bad model or preset is reported before an
        // unknown parameter ID.
        setup.settings = checkSettings (options.settings, warn);
        return setup;
    }

    // Changes nothing in the setup itself, so the same one can be applied to processor after
    // processor.
    void ProcessorSetup::applyTo (VexoProcessor& processor) const
    {
        if (model != nullptr)
            processor.getModels().useEverywhere (*model, modelRate);

        // Must come before the settings loop, because restoring the state afterwards would replace
        // the values given with --set.
        if (preset)
            processor.setStateInformation (preset->getData(), (int) preset->getSize());

        // The document given on the command line wins over one saved in the preset.
        if (model != nullptr && processor.isPlayingUserModel())
            processor.useBuiltInMachine();

        for (const auto& setting : settings)
        {
            auto* parameter = processor.getParameterTree().getParameter (setting.id);
            jassert (parameter != nullptr); // load() found the ID in the table the tree is built from
            // The host interface takes values from 0 to 1, while the setting holds a plain one: in
            // a linear range of 0 to 10, 2.5 is passed as 0.25.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
        }
    }

    // Asks the processor what it is playing instead of trusting the options. A model from the
    // preset is tested before `customModel`, which is safe to do because applyTo() turns the
    // preset's model off when --model was given.
    juce::String activeModelName (const VexoProcessor& processor, const juce::String& customModel)
    {
        const auto& bank = processor.getSignalChain().getPlayingBank();
        const auto slot = bank.getActiveSlot();

        // Checked before the slot is used as an index into the documents: a negative one would
        // become a huge size_t.
        if (slot < 0)
            return "none (not prepared)";

        auto name = juce::String (ModelBank::documents[(size_t) slot].fileName);

        if (processor.isPlayingUserModel())
            name = processor.getUserModelName() + " (saved in the preset)";
        else if (customModel.isNotEmpty())
            name = customModel;

        if (! processor.getSignalChain().isResamplingModels())
            return name;

        // Reads, for example, "S950_48.json, resampled 44100 -> 48000 Hz": the processor's rate
        // first, then the rate the model runs at.
        return name + ", resampled " + juce::String (juce::roundToInt (processor.getSampleRate())) + " -> " + juce::String (juce::roundToInt (bank.getActiveModelRate())) + " Hz";
    }
} // namespace vexo::render
