/*
 * Packs a document into a child tree as gzip data in Base64 text, and unpacks it in the opposite
 * order with a cap on the inflated size.
 */
#include "UserModelState.h"

namespace vexo::userModelState
{
    juce::ValueTree make (const juce::MemoryBlock& documentBytes, const juce::String& modelName, double modelRate)
    {
        juce::MemoryOutputStream compressed;

        {
            // The inner scope matters: destroying zip writes the end of the gzip stream into
            // compressed, which is read below.
            juce::GZIPCompressorOutputStream zip (compressed, 9);
            zip.write (documentBytes.getData(), documentBytes.getSize());
        }

        juce::ValueTree child (type);
        child.setProperty (name, modelName, nullptr);
        child.setProperty (sampleRate, modelRate, nullptr);
        child.setProperty (document, compressed.getMemoryBlock().toBase64Encoding(), nullptr);
        return child;
    }

    juce::MemoryBlock documentOf (const juce::ValueTree& child, juce::int64 largestBytes)
    {
        juce::MemoryBlock compressed;

        if (! compressed.fromBase64Encoding (child.getProperty (document).toString()) || compressed.isEmpty())
            return {};

        juce::MemoryInputStream source (compressed, false);
        juce::GZIPDecompressorInputStream unzip (source);
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);

        // A document larger than any a user could load is not one.
        const auto read = out.writeFromInputStream (unzip, largestBytes + 1);

        // One byte more than the limit was asked for, so a document of exactly largestBytes passes
        // while a longer one shows itself without being inflated in full.
        if (read <= 0 || read > largestBytes || ! unzip.isExhausted())
            return {};

        out.flush();
        bytes.setSize ((size_t) read);
        return bytes;
    }
} // namespace vexo::userModelState
