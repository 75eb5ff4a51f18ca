#pragma once

#include "models/MachineModel.h"

#include <juce_core/juce_core.h>

namespace vexo
{
    /** A model document the user chose, read and checked: its bytes (which travel in the saved
        state), the model they hold, its name and the rate it plays at. */
    struct UserModelDocument
    {
        /** The largest document read: the product's own are about 150 kB. */
        static constexpr juce::int64 largestFileBytes = 16 * 1024 * 1024;

        juce::MemoryBlock bytes;
        MachineModel model;

        /** The name the document gives, else `fallbackName`. */
        juce::String name;

        /** The rate the document states, else MachineModel::assumedTrainedRate. */
        double sampleRate = MachineModel::assumedTrainedRate;
        bool rateStated = false;

        /** Checks and loads a document; throws std::runtime_error with a message for the window,
            naming the document as `describedAs`, when it is not a model the processor can play.
            [message thread] */
        static UserModelDocument fromBytes (const juce::MemoryBlock& documentBytes, const juce::String& fallbackName, const juce::String& describedAs);

        /** Reads and checks a document file, as fromBytes; the name defaults to the file's. */
        static UserModelDocument fromFile (const juce::File& file);
    };
} // namespace vexo
