#include "LevelMeter.h"

#include "FilmStrips.h"

namespace vexo
{
    LevelMeter::LevelMeter (const std::atomic<float>* source)
        : valueSource (source)
    {
        jassert (valueSource != nullptr);
    }

    void LevelMeter::setFilmstrip (const juce::Image& strip, size_t frames, const LazyImage& strip2x)
    {
        jassert (frames >= 1);
        filmstrip = strip;
        filmstrip2x = strip2x;
        numFrames = juce::jmax ((size_t) 1, frames);
        startTimer (refreshIntervalMs);
    }

    int LevelMeter::frameForValue (float value, size_t frames) noexcept
    {
        // Capped in float before the conversion, so huge or infinite levels cannot overflow the int;
        // a NaN level fails the comparison in jmax and shows the first frame.
        const auto scaled = juce::jmax (0.0f, value) * (float) frames;
        return (int) juce::jmin (scaled, (float) (frames - 1));
    }

    void LevelMeter::paint (juce::Graphics& g)
    {
        if (filmstrip.isNull())
            return;

        // The audio thread publishes the level once per block; any recent value will do here.
        const auto frame = frameForValue (valueSource->load (std::memory_order_relaxed), numFrames);
        const auto frameHeight = filmstrip.getHeight() / (int) numFrames;

        drawPicture (g, filmstrip, filmstrip2x, getLocalBounds(), { 0, frame * frameHeight, filmstrip.getWidth(), frameHeight });
    }

    void LevelMeter::timerCallback()
    {
        repaint();
    }
} // namespace vexo
