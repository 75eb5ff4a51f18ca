#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vexo
{
    /** A compiled-in picture that is decoded the first time it is asked for and held from then on.
        The window's 2x pictures are kept this way: decoded, the largest knob strip takes about
        150 MB, which a window on a 100 % display should never spend. [message thread] */
    class LazyImage
    {
    public:
        LazyImage() = default;

        /** `data` must stay valid for the object's life, as compiled-in bytes do. */
        LazyImage (const char* data, int size);

        /** The picture, decoded through the image cache on the first call, so users of the same
            bytes share one copy; null when there are no bytes or they do not decode. */
        const juce::Image& get();

    private:
        const char* data = nullptr;
        int size = 0;
        juce::Image decoded;
    };
} // namespace vexo
