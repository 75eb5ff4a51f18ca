#include "UserModelState.h"

#include "models/UserModelDocument.h"

namespace vexo::userModelState
{
    juce::ValueTree make (const UserModelDocument& model)
    {
        juce::MemoryOutputStream compressed;

        {
            juce::GZIPCompressorOutputStream zip (compressed, 9);
            zip.write (model.bytes.getData(), model.bytes.getSize());
        }

        juce::ValueTree child (type);
        child.setProperty (name, model.name, nullptr);
        child.setProperty (sampleRate, model.sampleRate, nullptr);
        child.setProperty (document, compressed.getMemoryBlock().toBase64Encoding(), nullptr);
        return child;
    }

    juce::MemoryBlock documentOf (const juce::ValueTree& child)
    {
        juce::MemoryBlock compressed;

        if (! compressed.fromBase64Encoding (child.getProperty (document).toString()) || compressed.isEmpty())
            return {};

        juce::MemoryInputStream source (compressed, false);
        juce::GZIPDecompressorInputStream unzip (source);
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);

        // A document larger than any a user could load is not one.
        const auto read = out.writeFromInputStream (unzip, UserModelDocument::largestFileBytes + 1);

        if (read <= 0 || read > UserModelDocument::largestFileBytes || ! unzip.isExhausted())
            return {};

        out.flush();
        bytes.setSize ((size_t) read);
        return bytes;
    }
} // namespace vexo::userModelState
