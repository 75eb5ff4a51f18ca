// vexo-render's audio-file reader on arbitrary bytes: no memory error or undefined behaviour,
// only RenderError for a file it refuses, and never more audio than the file has bytes for.

#include "FuzzCheck.h"

#include "AudioInput.h"
#include "RenderError.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = juce::File::createTempFile (".wav");
    file.replaceWithData (data, size);

    try
    {
        const auto clip = vexo::render::readAudioFile (file, [] (const juce::String&) {});
        const auto samples = (size_t) clip.samples.getNumSamples() * (size_t) clip.samples.getNumChannels();
        VEXO_FUZZ_CHECK (samples <= size, "more samples than the file has bytes");
    }
    catch (const vexo::render::RenderError&)
    {
    }

    return 0;
}
