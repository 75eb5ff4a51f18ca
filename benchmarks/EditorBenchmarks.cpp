#include "editor/VexoEditor.h"
#include "engine/VexoProcessor.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vexo;

namespace
{
    /** Opening and closing the window: controls, look-and-feels, attachments, the preset listing
        and the first layout, with the pictures already in the image cache, as for every window
        after a session's first. The first window also decodes the film strips, about 80 MB of
        pixels. */
    /** A processor whose window scale and preset listing stay in a scratch folder, and its windows. */
    struct ScratchSession
    {
        ScratchSession()
        {
            scratch.createDirectory();
            options.folderName = scratch.getChildFile ("settings").getFullPathName();
            processor.getPresetManager().presetFolder = scratch.getChildFile ("presets");
        }

        ~ScratchSession() { scratch.deleteRecursively(); }

        std::unique_ptr<VexoEditor> openEditor()
        {
            return std::make_unique<VexoEditor> (processor, processor.getParameterTree(), processor.getPresetManager(), processor.getMeters(), options);
        }

        const juce::File scratch = juce::File::createTempFile ("vexo-editor-benchmark");
        juce::PropertiesFile::Options options = VexoEditor::defaultWindowSettingsOptions();
        VexoProcessor processor;
    };

    void editorOpenAndClose (benchmark::State& state)
    {
        ScratchSession session;

        // Fills the image cache; nothing purges it during the loop, as the purge runs on the
        // message loop.
        session.openEditor();

        for (auto _ : state)
            benchmark::DoNotOptimize (session.openEditor()->getWidth());
    }

    /** A session's first window up to its first whole paint, with every picture decoded anew: at
        scale 1, and on a 200 % screen, where that paint also decodes the 2x pictures. */
    void editorFirstPaint (benchmark::State& state)
    {
        ScratchSession session;
        const auto scale = (float) state.range (0);

        for (auto _ : state)
        {
            // The previous window is gone, so nothing else holds its pictures.
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();

            const auto editor = session.openEditor();
            editor->setSize (VexoEditor::designWidth, VexoEditor::designHeight);
            benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, scale).getWidth());
        }
    }
}

BENCHMARK (editorOpenAndClose)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFirstPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (3);
