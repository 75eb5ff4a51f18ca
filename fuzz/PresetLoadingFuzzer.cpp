// Preset files through the preset manager into the processor, as the browser loads them. Beyond
// memory errors and undefined behaviour, two properties: after any load the processor's sound is
// finite, and its next save restores to exactly the same bytes.

#include "FuzzCheck.h"

#include "engine/VexoProcessor.h"
#include "presets/PresetManager.h"

#include <cmath>
#include <cstdlib>

using namespace vexo;

namespace
{
    /** Points HOME and XDG_CONFIG_HOME at a scratch folder, so the default preset and every input
        land there and never among the user's presets.
    */
    struct ScratchHome
    {
        ScratchHome()
        {
            folder.createDirectory();
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        }

        const juce::File folder = juce::File::createTempFile ("vexo-fuzz-home");
    };

    struct Session
    {
        Session()
        {
            for (auto* processor : { &loading, &checking })
            {
                processor->setRateAndBufferSizeDetails (48000.0, blockSize);
                processor->prepareToPlay (48000.0, blockSize);
            }

            preset = loading.getPresetManager().presetFolder.getChildFile ("Fuzzed.rcp");
            VEXO_FUZZ_CHECK (preset.isAChildOf (home.folder), "the preset folder is outside the scratch home");
        }

        static constexpr int blockSize = 64;
        // First, because the processors look up the preset folder as they are built.
        ScratchHome home;
        juce::ScopedJuceInitialiser_GUI framework;
        VexoProcessor loading, checking;
        juce::File preset;
    };

    juce::MemoryBlock saved (VexoProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Session session;

    session.preset.replaceWithData (data, size);
    // An empty input deletes the file: loading it then must change nothing.
    session.loading.getPresetManager().loadPresetFile (session.preset);

    juce::AudioBuffer<float> block (2, Session::blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < Session::blockSize; ++i)
            block.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + 7 * c)));

    juce::MidiBuffer midi;
    session.loading.processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < Session::blockSize; ++i)
            VEXO_FUZZ_CHECK (std::isfinite (block.getSample (c, i)), "the sound after a load is not finite");

    const auto first = saved (session.loading);
    session.checking.setStateInformation (first.getData(), (int) first.getSize());
    VEXO_FUZZ_CHECK (saved (session.checking) == first, "the state after a load does not restore to the same bytes");
    return 0;
}
