// vexo-factory-presets: writes the factory bank in the forms hosts and tools read, from the bank
// the plug-in carries (source/presets/FactoryPresets.cpp):
//
//   vexo-factory-presets OUTPUT_FOLDER      rcp/NAME.rcp, vst3/NAME.vstpreset and bank.txt (the
//                                            names in bank order)
//   vexo-factory-presets --vstpreset STATE.rcp OUT.vstpreset
//                                            any saved state (a preset file) as a VST3 preset file
//   vexo-factory-presets --lv2 BUNDLE       one LV2 preset file per preset in the bundle, listed
//                                            in its manifest.ttl (replacing those of an earlier
//                                            run), and state.ttl, which describes
//                                            the key their state is stored under
//
// Every form holds the same saved state, the bytes of a preset file.

#include "engine/VexoProcessor.h"
#include "presets/FactoryPresets.h"

#include <iostream>

namespace
{
    const juce::String pluginUri{ JucePlugin_LV2URI };

    /** Vexo's VST3 component class ID, as a preset file names it. */
    const char* const vst3ClassId = "ABCDEF019182FAEB4D7277745665786F";

    /** "Drums - Punchy Sampler" -> "drums-punchy-sampler": a file and URI name. */
    juce::String slugOf (const juce::String& name)
    {
        juce::String slug;

        for (auto c : name.toLowerCase())
            slug << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "-");

        while (slug.contains ("--"))
            slug = slug.replace ("--", "-");

        return slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
    }

    /** A VST3 preset file: header, the component's state, and the chunk list that points at it. */
    juce::MemoryBlock vst3Preset (const juce::MemoryBlock& state)
    {
        constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
        juce::MemoryOutputStream out;
        out.write ("VST3", 4);
        out.writeInt (1);
        out.write (vst3ClassId, 32);
        out.writeInt64 (headerSize + (juce::int64) state.getSize());
        out.write (state.getData(), state.getSize());
        out.write ("List", 4);
        out.writeInt (1);
        out.write ("Comp", 4);
        out.writeInt64 (headerSize);
        out.writeInt64 ((juce::int64) state.getSize());
        return out.getMemoryBlock();
    }

    /** An LV2 preset: the state under the key the framework's LV2 wrapper stores it with. */
    juce::String lv2Preset (const juce::String& uri, const juce::String& name, const juce::MemoryBlock& state)
    {
        juce::String text;
        text << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
             << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
             << "<" << uri << ">\n"
             << "    a pset:Preset ;\n"
             << "    lv2:appliesTo <" << pluginUri << "> ;\n"
             << "    rdfs:label \"" << name << "\" ;\n"
             << "    state:state [\n"
             << "        <" << pluginUri << ":StateString> \"" << state.toBase64Encoding() << "\"\n"
             << "    ] .\n";
        return text;
    }

    bool write (const juce::File& file, const void* data, size_t size)
    {
        file.getParentDirectory().createDirectory();

        if (file.replaceWithData (data, size))
            return true;

        std::cerr << "vexo-factory-presets: cannot write " << file.getFullPathName() << std::endl;
        return false;
    }

    bool writeFolder (vexo::VexoProcessor& processor, const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& preset : vexo::factory::presets())
        {
            const auto state = vexo::factory::stateOf (preset, processor.getParameterTree());
            const auto vst3 = vst3Preset (state);

            const auto rcp = folder.getChildFile ("rcp").getChildFile (juce::String (preset.name) + ".rcp");
            const auto vst3File = folder.getChildFile ("vst3").getChildFile (juce::String (preset.name) + ".vstpreset");

            if (! write (rcp, state.getData(), state.getSize()) || ! write (vst3File, vst3.getData(), vst3.getSize()))
                return false;

            names.add (preset.name);
        }

        const auto list = names.joinIntoString ("\n") + "\n";
        return write (folder.getChildFile ("bank.txt"), list.toRawUTF8(), list.getNumBytesAsUTF8());
    }

    /** The key the presets' state is stored under, described so that validators know it. */
    juce::String stateKeyDescription()
    {
        juce::String text;
        text << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
             << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
             << "<" << pluginUri << ":StateString>\n"
             << "    a rdf:Property ;\n"
             << "    rdfs:label \"Vexo state\" ;\n"
             << "    rdfs:comment \"The plug-in's saved state, as the plug-in stores it in projects and presets.\" .\n";
        return text;
    }

    bool writeLv2 (vexo::VexoProcessor& processor, const juce::File& bundle)
    {
        const auto manifest = bundle.getChildFile ("manifest.ttl");
        const auto stateKey = stateKeyDescription();

        if (! write (bundle.getChildFile ("state.ttl"), stateKey.toRawUTF8(), stateKey.getNumBytesAsUTF8()))
            return false;

        // The bank's entries follow this line; a bank written before is replaced.
        const juce::String marker ("# The factory presets, written by vexo-factory-presets.");
        auto entries = manifest.loadFileAsString().upToFirstOccurrenceOf (marker, false, false).trimEnd() + "\n\n" + marker + "\n";

        for (const auto& preset : vexo::factory::presets())
        {
            const auto slug = slugOf (preset.name);
            const auto uri = pluginUri + "/presets/" + slug;
            const auto file = "preset-" + slug + ".ttl";
            const auto text = lv2Preset (uri, preset.name, vexo::factory::stateOf (preset, processor.getParameterTree()));

            if (! write (bundle.getChildFile (file), text.toRawUTF8(), text.getNumBytesAsUTF8()))
                return false;

            entries << "\n<" << uri << ">\n"
                    << "    a pset:Preset ;\n"
                    << "    lv2:appliesTo <" << pluginUri << "> ;\n"
                    << "    rdfs:seeAlso <" << file << "> .\n";
        }

        if (manifest.replaceWithText (entries))
            return true;

        std::cerr << "vexo-factory-presets: cannot write " << manifest.getFullPathName() << std::endl;
        return false;
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto here = juce::File::getCurrentWorkingDirectory();

    if (argc == 2 && ! juce::String (argv[1]).startsWith ("-"))
    {
        vexo::VexoProcessor processor;
        return writeFolder (processor, here.getChildFile (argv[1])) ? 0 : 1;
    }

    if (argc == 3 && juce::String (argv[1]) == "--lv2")
    {
        vexo::VexoProcessor processor;
        return writeLv2 (processor, here.getChildFile (argv[2])) ? 0 : 1;
    }

    if (argc == 4 && juce::String (argv[1]) == "--vstpreset")
    {
        juce::MemoryBlock state;

        if (! here.getChildFile (argv[2]).loadFileAsData (state))
        {
            std::cerr << "vexo-factory-presets: cannot read " << argv[2] << std::endl;
            return 1;
        }

        const auto vst3 = vst3Preset (state);
        return write (here.getChildFile (argv[3]), vst3.getData(), vst3.getSize()) ? 0 : 1;
    }

    std::cerr << "usage: vexo-factory-presets OUTPUT_FOLDER | --vstpreset STATE.rcp OUT.vstpreset | --lv2 BUNDLE" << std::endl;
    return 2;
}
