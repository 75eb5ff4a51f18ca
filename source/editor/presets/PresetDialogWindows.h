#pragma once

#include "presets/PresetDialogs.h"

#include <memory>

namespace vexo
{
    /** A file chooser and the framework's alert window, both launched asynchronously. On Linux the
        chooser is the framework's own window, which opens inside any host: the platform's there
        is zenity or kdialog run as a child process, which many hosts' environments break. Elsewhere
        it is the platform's. Destroying this closes an open chooser without calling back.
        [message thread] throughout.
    */
    class PresetDialogWindows : public PresetDialogs
    {
    public:
        PresetDialogWindows();
        ~PresetDialogWindows() override;

        /** A new request replaces a chooser that is still open; the old one then never calls back. */
        void chooseFile (const FileRequest& request, FileCallback onChosen) override;

        void ask (const Question& question, AnswerCallback onAnswer) override;

    private:
        std::unique_ptr<juce::FileChooser> chooser;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PresetDialogWindows)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDialogWindows)
    };
} // namespace vexo
