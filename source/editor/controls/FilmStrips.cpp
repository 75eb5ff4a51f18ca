#include "FilmStrips.h"

namespace vexo
{
    namespace
    {
        /** Above this many physical pixels per logical pixel the 2x picture is drawn (shrunk where
            needed, which keeps its detail); at 1 and below the 1x picture is, so a window at its
            design size on a 100 % display shows the 1x pixels exactly. The margin keeps rounding in
            a product of scales from switching pictures at 1. */
        constexpr float doubleDensityFromScale = 1.01f;
    } // namespace

    void drawPicture (juce::Graphics& g, const juce::Image& picture, LazyImage& picture2x, juce::Rectangle<int> destination, juce::Rectangle<int> source)
    {
        const auto useDoubleDensity = g.getInternalContext().getPhysicalPixelScaleFactor() > doubleDensityFromScale && picture2x.get().isValid();
        const auto& drawn = useDoubleDensity ? picture2x.get() : picture;
        const auto from = useDoubleDensity ? source * 2 : source;

        g.drawImage (drawn, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(), from.getX(), from.getY(), from.getWidth(), from.getHeight());
    }
} // namespace vexo
