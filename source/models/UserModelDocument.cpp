/*
 * Turns bytes or a file into a loaded model with its name and rate, or throws one readable
 * message. fromFile checks the file and reads it, then hands the bytes to fromBytes, which fills
 * in the result only after the model has loaded and been described.
 */
#include "UserModelDocument.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vexo
{
    UserModelDocument UserModelDocument::fromBytes (const juce::MemoryBlock& documentBytes, const juce::String& fallbackName, const juce::String& describedAs)
    {
        UserModelDocument document;
        MachineModel::Description description;

        // Both calls can reject the document, so both sit under the one handler; exceptions of
        // other types pass through unchanged.
        try
        {
            document.model.loadDocument (documentBytes);
            description = MachineModel::describeDocument (documentBytes);
        }
        catch (const nlohmann::json::exception& error)
        {
            // The library's own prefix ("[json.exception.parse_error.101] ") says nothing to a user.
            const auto why = juce::String (error.what()).fromFirstOccurrenceOf ("] ", false, false);
            throw std::runtime_error ((describedAs + " is not a model Vexo can play: " + why).toStdString());
        }

        document.bytes = documentBytes;
        // A name of nothing but spaces counts as missing.
        document.name = description.name.trim().isNotEmpty() ? description.name.trim() : fallbackName;
        // Zero, negative and NaN rates all fail this test and get the assumed rate.
        document.rateStated = description.trainedRate > 0.0;
        document.sampleRate = document.rateStated ? description.trainedRate : MachineModel::assumedTrainedRate;
        return document;
    }

    UserModelDocument UserModelDocument::fromFile (const juce::File& file)
    {
        const auto shown = file.getFileName().quoted();

        if (! file.existsAsFile())
            throw std::runtime_error ((shown + " could not be opened: there is no such file").toStdString());

        // Checked before loading, so an oversized file is never read into memory; exactly 16 MiB
        // still passes.
        if (file.getSize() > largestFileBytes)
            throw std::runtime_error ((shown + " is " + juce::File::descriptionOfSizeInBytes (file.getSize()) + ", too large for a model document").toStdString());

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            throw std::runtime_error ((shown + " could not be read").toStdString());

        return fromBytes (bytes, file.getFileNameWithoutExtension(), shown);
    }
} // namespace vexo
