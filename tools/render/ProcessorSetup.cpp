#include "ProcessorSetup.h"

#include "RenderError.h"

#include "engine/ParameterEntries.h"
#include "engine/StateStream.h"

namespace vexo::render
{
    namespace
    {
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
    } // namespace

    void applyPreset (ZuduzarezAudioProcessor& processor, const juce::File& presetFile)
    {
        const auto bytes = readWholeFile (presetFile, "preset file");
        const auto tree = vexo::readStateStream (bytes.getData(), bytes.getSize());

        if (! tree.isValid())
            throw RenderError ((presetFile.getFullPathName() + ": not a Vexo preset (the saved state does not decode)").toStdString());

        if (! tree.hasType ("Vexo"))
            throw RenderError ((presetFile.getFullPathName() + ": a saved state of \"" + tree.getType().toString() + "\", not of Vexo").toStdString());

        if (! vexo::parameterEntriesAreUsable (tree))
            throw RenderError ((presetFile.getFullPathName() + ": not a usable Vexo preset (a parameter value is not a finite number)").toStdString());

        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    }

    void applySettings (ZuduzarezAudioProcessor& processor,
        const std::vector<ParameterSetting>& settings,
        const std::function<void (const juce::String&)>& warn)
    {
        auto& tree = processor.getParameterTree();

        for (const auto& setting : settings)
            if (tree.getParameter (setting.id) == nullptr)
            {
                juce::StringArray ids;

                for (auto* parameter : processor.getParameters())
                    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                        ids.add (withId->getParameterID());

                throw RenderError (("unknown parameter \"" + setting.id + "\"; the parameters are " + ids.joinIntoString (", ")).toStdString());
            }

        for (const auto& setting : settings)
        {
            auto& parameter = *tree.getParameter (setting.id);
            const auto& range = parameter.getNormalisableRange();
            const auto clamped = juce::jlimit (range.start, range.end, setting.value);

            if (clamped != setting.value)
                warn ("warning: " + setting.id + " = " + plainText (setting.value) + " is outside " + plainText (range.start) + " to " + plainText (range.end) + "; using " + plainText (clamped));

            parameter.setValueNotifyingHost (parameter.convertTo0to1 (clamped));
        }
    }

    void loadModelDocument (ZuduzarezAudioProcessor& processor, const juce::File& document)
    {
        const auto bytes = readWholeFile (document, "model document");

        // Parsed once into a spare model, so a broken document changes nothing in the banks.
        auto model = std::make_unique<RT_LSTM>();

        try
        {
            model->load_json (bytes);
        }
        catch (const std::exception& error)
        {
            throw RenderError ((document.getFullPathName() + ": not a usable model document: " + juce::String (error.what())).toStdString());
        }

        processor.getModels().useEverywhere (*model);
    }

    void applyOptions (ZuduzarezAudioProcessor& processor,
        const RenderOptions& options,
        const std::function<void (const juce::String&)>& warn)
    {
        if (options.model)
            loadModelDocument (processor, *options.model);

        if (options.preset)
            applyPreset (processor, *options.preset);

        applySettings (processor, options.settings, warn);
    }

    juce::String activeModelName (const ZuduzarezAudioProcessor& processor, const juce::String& customModel)
    {
        const auto slot = processor.getModels().getActiveSlot();

        if (slot < 0)
            return "none (not prepared)";

        if (customModel.isNotEmpty())
            return customModel;

        return ModelBank::documents[(size_t) slot].fileName;
    }
} // namespace vexo::render
