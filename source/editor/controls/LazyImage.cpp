#include "LazyImage.h"

namespace vexo
{
    LazyImage::LazyImage (const char* bytes, int numBytes)
        : data (bytes)
        , size (numBytes)
    {
    }

    const juce::Image& LazyImage::get()
    {
        // Bytes that do not decode are not tried again at every paint.
        if (data != nullptr && decoded.isNull())
        {
            decoded = juce::ImageCache::getFromMemory (data, size);
            data = nullptr;
        }

        return decoded;
    }
} // namespace vexo
