#pragma once

#include "presets/PresetDialogs.h"

#include <memory>

namespace vexo
{
    /** The platform's file chooser and the framework's alert window, both launched asynchronously.
        Destroying this closes an open chooser without calling back. [message thread] throughout.
    */
    class NativePresetDialogs : public PresetDialogs
    {
    public:
        NativePresetDialogs();
        ~NativePresetDialogs() override;

        /** A new request replaces a chooser that is still open; the old one then never calls back. */
        void chooseFile (const FileRequest& request, FileCallback onChosen) override;

        void ask (const Question& question, AnswerCallback onAnswer) override;

    private:
        std::unique_ptr<juce::FileChooser> chooser;

        JUCE_DECLARE_WEAK_REFERENCEABLE (NativePresetDialogs)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativePresetDialogs)
    };
} // namespace vexo
