#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace vexo::test
{
    /** Renders a component and its children as they would appear on screen at scale 1. */
    inline juce::Image snapshotOf (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** Frame `index` of a vertical strip of `numFrames` equal frames, as its own ARGB image. */
    inline juce::Image frameOf (const juce::Image& strip, int index, int numFrames)
    {
        const auto frameHeight = strip.getHeight() / numFrames;
        return strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight })
            .convertedToFormat (juce::Image::ARGB);
    }

    /** The outcome of comparing two images pixel by pixel, in premultiplied ARGB, so that fully
        transparent pixels compare equal whatever colour they nominally carry. */
    struct ImageDifference
    {
        bool sameSize = false;
        int largestChannelDelta = 0;
        int pixelsOverTolerance = 0;
        double meanChannelDelta = 0.0;
        juce::Point<int> firstPixelOverTolerance;
        juce::Colour expectedAtFirst, actualAtFirst;

        bool within (int tolerance) const { return sameSize && largestChannelDelta <= tolerance; }

        juce::String describe() const
        {
            if (! sameSize)
                return "the images differ in size";

            return juce::String (pixelsOverTolerance) + " pixels over tolerance, largest channel difference " + juce::String (largestChannelDelta) + ", mean " + juce::String (meanChannelDelta, 2) + "; first at (" + juce::String (firstPixelOverTolerance.x) + ", " + juce::String (firstPixelOverTolerance.y) + "): expected " + expectedAtFirst.toDisplayString (true) + ", got " + actualAtFirst.toDisplayString (true);
        }
    };

    inline ImageDifference compareImages (const juce::Image& expected, const juce::Image& actual, int tolerance)
    {
        ImageDifference result;
        result.sameSize = expected.isValid() && actual.isValid() && expected.getBounds() == actual.getBounds();

        if (! result.sameSize)
            return result;

        for (int y = 0; y < expected.getHeight(); ++y)
        {
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto e = expected.getPixelAt (x, y);
                const auto a = actual.getPixelAt (x, y);
                const auto ep = e.getPixelARGB();
                const auto ap = a.getPixelARGB();

                const auto delta = juce::jmax (std::abs ((int) ep.getAlpha() - (int) ap.getAlpha()),
                    std::abs ((int) ep.getRed() - (int) ap.getRed()),
                    std::abs ((int) ep.getGreen() - (int) ap.getGreen()),
                    std::abs ((int) ep.getBlue() - (int) ap.getBlue()));

                if (delta > tolerance)
                {
                    if (result.pixelsOverTolerance++ == 0)
                    {
                        result.firstPixelOverTolerance = { x, y };
                        result.expectedAtFirst = e;
                        result.actualAtFirst = a;
                    }
                }

                result.largestChannelDelta = juce::jmax (result.largestChannelDelta, delta);
                result.meanChannelDelta += delta;
            }
        }

        result.meanChannelDelta /= (double) expected.getWidth() * expected.getHeight();

        return result;
    }

    /** How crisp a part of an image is: the mean square of the differences between each pixel and
        its right and lower neighbours, over the four premultiplied channels. Enlarging a picture
        spreads each edge over more pixels in smaller steps, which lowers the sum of their squares,
        so an enlarged 1x picture scores lower than the same drawing made at the larger size. */
    inline double edgeSharpness (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds().withTrimmedRight (1).withTrimmedBottom (1));
        double sum = 0.0;

        const auto squaredDifference = [] (juce::PixelARGB a, juce::PixelARGB b)
        {
            const auto square = [] (int v)
            { return (double) (v * v); };

            return square ((int) a.getAlpha() - (int) b.getAlpha()) + square ((int) a.getRed() - (int) b.getRed()) + square ((int) a.getGreen() - (int) b.getGreen()) + square ((int) a.getBlue() - (int) b.getBlue());
        };

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto here = image.getPixelAt (x, y).getPixelARGB();
                sum += squaredDifference (here, image.getPixelAt (x + 1, y).getPixelARGB());
                sum += squaredDifference (here, image.getPixelAt (x, y + 1).getPixelARGB());
            }
        }

        return area.isEmpty() ? 0.0 : sum / (8.0 * area.getWidth() * area.getHeight());
    }

    /** A mouse event at the centre of `component`, for calling its mouse handlers directly. */
    inline juce::MouseEvent mouseEventAtCentre (juce::Component& component, int numberOfClicks, juce::ModifierKeys modifiers = {})
    {
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();

        return { juce::Desktop::getInstance().getMainMouseSource(),
            centre,
            modifiers,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            centre,
            now,
            numberOfClicks,
            false };
    }
} // namespace vexo::test
