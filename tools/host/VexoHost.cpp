// vexo-host: loads the Vexo VST3 or LV2 bundle through the framework's plug-in hosting, checks
// what a host sees (parameters, latency, state) and can render a WAV file through it.
//
//   vexo-host vst3|lv2 BUNDLE --check
//   vexo-host vst3|lv2 BUNDLE --render IN.wav OUT.wav [--block N] [--preset P] [--set ID=VALUE ...]
//
// --preset applies a preset as hosts do: for the VST3 a .vstpreset file, for the LV2 one of the
// bundle's presets by its label (the framework's LV2 hosting offers them as programs).

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "BlockLoop.h"
#include "SettledPreparation.h"
#include "state/ParameterTable.h"

#include <iostream>

namespace
{
    // What a host must see, in index order: the plug-in's own parameter table.
    const auto& expectedParameters = vexo::parameters::hostOrder;

    const vexo::ParameterInfo* findParameter (const juce::String& id)
    {
        for (const auto* entry : expectedParameters)
            if (id == entry->id)
                return entry;

        return nullptr;
    }

    int fail (const juce::String& message)
    {
        std::cerr << "vexo-host: " << message << std::endl;
        return 1;
    }

    /** A plain value as the host-side parameter's normalised value: VST3 carries our skewed range,
        LV2 publishes a plain linear one. */
    float toNormalised (const vexo::ParameterInfo& expected, float plain, bool skewedRange)
    {
        const auto range = expected.range();
        return skewedRange ? range.convertTo0to1 (plain) : (plain - range.start) / (range.end - range.start);
    }

    /** Our parameter with the given name: the wrappers add a "Bypass" of their own, and LV2 hosts
        list parameters in an order of their own, so a position cannot be trusted. */
    juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == name)
                return parameter;

        return nullptr;
    }

    const juce::String vexoUri{ "https://marrowtone.example/plugins/vexo" };

    /** Vexo's VST3 class ID, ABCDEF01 9182FAEB 'Mrwt' 'Vexo', folded into a description's
        uniqueId the way the framework's VST3 hosting does it. */
    int vexoVst3UniqueId()
    {
        const uint32_t classId[]{ 0xABCDEF01, 0x9182FAEB, 0x4D727774, 0x5665786F };
        uint32_t value = 0;

        for (auto word : classId)
            value = value * 31 + word;

        return (int) value;
    }

    bool isVexo (const juce::PluginDescription& description)
    {
        if (description.pluginFormatName == "LV2")
            return description.fileOrIdentifier == vexoUri;

        return description.uniqueId == vexoVst3UniqueId();
    }

    /** Loads Vexo from the given bundle. A musician's machine has other plug-ins around it (an LV2
        world always holds every installed bundle), so the description is chosen by identity,
        never by position. An LV2 world keeps the first copy of a URI it meets, and the user's
        ~/.lv2 comes before the bundle's folder: the tests run with a scratch home, and a bundle
        elsewhere is refused while another Vexo is installed in a standard folder. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& formatName, const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::String identifier = bundle.getFullPathName();

        if (formatName == "vst3")
        {
            format = std::make_unique<juce::VST3PluginFormat>();
        }
        else if (formatName == "lv2")
        {
            format = std::make_unique<juce::LV2PluginFormat>();

            // The framework's LV2 world always reads the standard folders first and keeps the
            // first copy of a URI it meets: with a Vexo installed there, that copy would be loaded
            // whatever bundle was asked for.
            if (! format->getDefaultLocationsToSearch().isFileInPath (bundle, false)
                && format->searchPathsForPlugins ({}, false, false).contains (vexoUri))
            {
                error = "another " + vexoUri + " is installed in ~/.lv2, /usr/local/lib/lv2 or /usr/lib/lv2 and would be loaded instead";
                return nullptr;
            }

            if (! format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false).contains (vexoUri))
            {
                error = vexoUri + " is not beside " + bundle.getFullPathName();
                return nullptr;
            }

            identifier = vexoUri;
        }
        else
        {
            error = "unknown format " + formatName;
            return nullptr;
        }

        juce::OwnedArray<juce::PluginDescription> descriptions;
        format->findAllTypesForFile (descriptions, identifier);

        for (auto* description : descriptions)
            if (isVexo (*description))
                return format->createInstanceFromDescription (*description, sampleRate, blockSize, error);

        error = "no Vexo in " + identifier;
        return nullptr;
    }

    bool prepareStereo (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
    {
        plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);
        return plugin.getTotalNumInputChannels() == 2 && plugin.getTotalNumOutputChannels() == 2;
    }

    void pumpMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    void processSilence (juce::AudioPluginInstance& plugin, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }

        pumpMessages();
    }

    /** The wrappers add a host-side bypass parameter of their own (VST3 always, LV2 hosts too);
        every other parameter must be ours. VST3 keeps our index order; LV2 hosts list parameters
        in an order of their own, so there they are matched by name. */
    int check (juce::AudioPluginInstance& plugin, bool keepsIndexOrder)
    {
        int failures = 0;
        auto expect = [&failures] (bool condition, const juce::String& what)
        {
            if (! condition)
            {
                std::cerr << "FAILED: " << what << std::endl;
                ++failures;
            }
        };

        std::cout << "plug-in: " << plugin.getName() << std::endl;
        expect (plugin.getName() == "Vexo", "name is Vexo");
        expect (! plugin.acceptsMidi() && ! plugin.producesMidi(), "no MIDI");

        juce::Array<juce::AudioProcessorParameter*> ours;

        for (auto* parameter : plugin.getParameters())
        {
            std::cout << parameter->getParameterIndex() << "  " << parameter->getName (64).paddedRight (' ', 11)
                      << "  min " << parameter->getText (0.0f, 32).paddedRight (' ', 8)
                      << "  max " << parameter->getText (1.0f, 32).paddedRight (' ', 8)
                      << "  default " << parameter->getText (parameter->getDefaultValue(), 32)
                      << " (" << parameter->getDefaultValue() << ")" << std::endl;

            if (parameter->getName (64) != "Bypass")
                ours.add (parameter);
        }

        expect (ours.size() == (int) expectedParameters.size(), "nine parameters besides the bypass, got " + juce::String (ours.size()));

        for (size_t i = 0; i < expectedParameters.size(); ++i)
        {
            const auto& expected = *expectedParameters[i];
            juce::AudioProcessorParameter* parameter = nullptr;

            for (int j = 0; j < ours.size(); ++j)
                if (ours[j]->getName (64) == expected.name)
                    parameter = ours[j];

            if (parameter == nullptr)
            {
                expect (false, juce::String ("a parameter named ") + expected.name);
                continue;
            }

            if (keepsIndexOrder)
                expect (ours.indexOf (parameter) == (int) i, juce::String (expected.name) + " at index " + juce::String (i));

            const auto expectedDefault = toNormalised (expected, expected.defaultValue, keepsIndexOrder);
            expect (std::abs (parameter->getDefaultValue() - expectedDefault) < 1.0e-4f,
                "default of " + juce::String (expected.name) + " is " + juce::String (expectedDefault));
        }

        if (! prepareStereo (plugin, 48000.0, 512))
            return fail ("stereo layout refused");

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double energy = 0.0;
        bool finite = true;

        for (int block = 0; block < 94; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (block * 512 + i) / 48000.0));

            plugin.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const auto y = buffer.getSample (c, i);
                    finite = finite && std::isfinite (y);
                    energy += (double) y * y;
                }
        }

        pumpMessages();
        expect (finite, "rendered output is finite");
        expect (energy > 1.0, "rendered output is not silent");
        expect (plugin.getLatencySamples() == 2, "latency 2 samples, got " + juce::String (plugin.getLatencySamples()));
        std::cout << "rendered 1 s of a 220 Hz tone, output energy " << energy << ", latency " << plugin.getLatencySamples() << std::endl;

        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        expect (state.getSize() > 0, "state is not empty");

        auto* drive = ours[0];
        const auto before = drive->getValue();
        drive->setValueNotifyingHost (0.75f);
        processSilence (plugin, 2);
        expect (std::abs (drive->getValue() - 0.75f) < 1.0e-3f, "drive can be set");

        plugin.setStateInformation (state.getData(), (int) state.getSize());
        processSilence (plugin, 2);
        expect (std::abs (drive->getValue() - before) < 1.0e-4f, "state round trip restores the drive");
        std::cout << "state: " << state.getSize() << " bytes, round trip restored drive to " << drive->getValue() << std::endl;

        plugin.releaseResources();
        std::cout << (failures == 0 ? "all checks passed" : "checks failed") << std::endl;
        return failures == 0 ? 0 : 1;
    }

    /** Applies a VST3 preset file or an LV2 preset by label; false when there is no such preset. */
    bool applyPreset (juce::AudioPluginInstance& plugin, const juce::String& formatName, const juce::String& preset)
    {
        if (formatName == "vst3")
        {
            juce::MemoryBlock data;
            return juce::File::getCurrentWorkingDirectory().getChildFile (preset).loadFileAsData (data)
                && juce::VST3PluginFormat::setStateFromVSTPresetFile (&plugin, data);
        }

        for (int i = 0; i < plugin.getNumPrograms(); ++i)
        {
            if (plugin.getProgramName (i) == preset)
            {
                plugin.setCurrentProgram (i);
                return true;
            }
        }

        return false;
    }

    int render (const juce::String& formatName, const juce::File& bundle, const juce::File& input, const juce::File& output, int blockSize, const juce::String& preset, const juce::StringArray& settings)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

        if (reader == nullptr)
            return fail ("cannot read " + input.getFullPathName());

        // An LV2 instance is bound to the rate it was instantiated at, so load at the file's rate.
        juce::String error;
        auto instance = loadPlugin (formatName, bundle, reader->sampleRate, blockSize, error);

        if (instance == nullptr)
            return fail ("cannot load " + bundle.getFullPathName() + ": " + error);

        auto& plugin = *instance;

        const auto channels = (int) reader->numChannels;
        const auto length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> audio (channels, length);
        reader->read (&audio, 0, length, 0, true, true);

        if (preset.isNotEmpty() && ! applyPreset (plugin, formatName, preset))
            return fail ("cannot apply the preset " + preset);

        for (const auto& setting : settings)
        {
            const auto* entry = findParameter (setting.upToFirstOccurrenceOf ("=", false, false));

            if (entry == nullptr)
                return fail ("unknown parameter in " + setting);

            const auto& expected = *entry;
            auto* parameter = findByName (plugin, expected.name);

            if (parameter == nullptr)
                return fail (juce::String ("the plug-in has no parameter named ") + expected.name);

            const auto plain = setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
            parameter->setValueNotifyingHost (toNormalised (expected, plain, formatName == "vst3"));
        }

        plugin.setPlayConfigDetails (channels, channels, reader->sampleRate, blockSize);
        vexo::prepareSettled (plugin, reader->sampleRate, blockSize);

        juce::MidiBuffer midi;
        vexo::processInBlocks (audio, blockSize, [&] (juce::AudioBuffer<float>& block, int)
            {
                plugin.processBlock (block, midi);
                return true; });

        plugin.releaseResources();

        output.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (output), reader->sampleRate, (unsigned int) channels, 32, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, length))
            return fail ("cannot write " + output.getFullPathName());

        return 0;
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() < 3)
        return fail ("usage: vexo-host vst3|lv2 BUNDLE --check | --render IN.wav OUT.wav [--block N] [--preset P] [--set ID=VALUE ...]");

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    int blockSize = 512;
    juce::StringArray settings;
    juce::String preset;

    for (int i = 3; i < args.size(); ++i)
    {
        if (args[i] == "--block" && i + 1 < args.size())
            blockSize = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--set" && i + 1 < args.size())
            settings.add (args[++i]);
        else if (args[i] == "--preset" && i + 1 < args.size())
            preset = args[++i];
    }

    if (args[2] == "--check")
    {
        juce::String error;
        auto plugin = loadPlugin (args[0], bundle, 48000.0, blockSize, error);

        if (plugin == nullptr)
            return fail ("cannot load " + bundle.getFullPathName() + ": " + error);

        return check (*plugin, args[0] == "vst3");
    }

    if (args[2] == "--render" && args.size() >= 5)
        return render (args[0],
            bundle,
            juce::File::getCurrentWorkingDirectory().getChildFile (args[3]),
            juce::File::getCurrentWorkingDirectory().getChildFile (args[4]),
            blockSize,
            preset,
            settings);

    return fail ("unknown mode " + args[2]);
}
