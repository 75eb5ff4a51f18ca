#include "editor/VexoEditor.h"
#include "engine/VexoProcessor.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

using namespace vexo;

namespace
{
    /** Opening and closing the window: controls, look-and-feels, attachments, the preset listing
        and the first layout, with the pictures already in the image cache, as for every window
        after a session's first. The first window also decodes the film strips, about 80 MB of
        pixels. */
    void editorOpenAndClose (benchmark::State& state)
    {
        const auto scratch = juce::File::createTempFile ("vexo-editor-benchmark");
        scratch.createDirectory();

        // The window scale and the preset listing stay in the scratch folder.
        auto options = VexoEditor::defaultWindowSettingsOptions();
        options.folderName = scratch.getChildFile ("settings").getFullPathName();

        VexoProcessor processor;
        processor.getPresetManager().presetFolder = scratch.getChildFile ("presets");

        // Fills the image cache; nothing purges it during the loop, as the purge runs on the
        // message loop.
        {
            const VexoEditor warmUp (processor, processor.getParameterTree(), processor.getPresetManager(), processor.getMeters(), options);
        }

        for (auto _ : state)
        {
            VexoEditor editor (processor, processor.getParameterTree(), processor.getPresetManager(), processor.getMeters(), options);
            benchmark::DoNotOptimize (editor.getWidth());
        }

        scratch.deleteRecursively();
    }

    /** A session's first window up to its first whole paint, with every picture decoded anew: at
        scale 1, and on a 200 % screen, where that paint also decodes the 2x pictures. */
    void editorFirstPaint (benchmark::State& state)
    {
        const auto scratch = juce::File::createTempFile ("vexo-editor-benchmark");
        scratch.createDirectory();

        auto options = VexoEditor::defaultWindowSettingsOptions();
        options.folderName = scratch.getChildFile ("settings").getFullPathName();

        VexoProcessor processor;
        processor.getPresetManager().presetFolder = scratch.getChildFile ("presets");
        const auto scale = (float) state.range (0);

        for (auto _ : state)
        {
            // The previous window is gone, so nothing else holds its pictures.
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();

            VexoEditor editor (processor, processor.getParameterTree(), processor.getPresetManager(), processor.getMeters(), options);
            editor.setSize (VexoEditor::designWidth, VexoEditor::designHeight);
            benchmark::DoNotOptimize (editor.createComponentSnapshot (editor.getLocalBounds(), true, scale).getWidth());
        }

        scratch.deleteRecursively();
    }
}

BENCHMARK (editorOpenAndClose)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFirstPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (3);
