#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vexo
{
    /** The choices the preset system leaves to the user: which file, and yes or no. Every answer
        arrives through a callback and never by blocking the message thread, because hosts expect a
        plug-in window to run no modal loop of its own. Tests put in their own answers through this
        interface. [message thread] throughout.
    */
    class PresetDialogs
    {
    public:
        /** What a file chooser is asked to show. `flags` are juce::FileBrowserComponent flags. */
        struct FileRequest
        {
            juce::String title;
            juce::File initialFile;
            juce::String pattern;
            int flags = 0;
        };

        /** A question with one button that goes ahead and one that changes nothing. */
        struct Question
        {
            juce::String title;
            juce::String message;
            juce::String confirmText;
            juce::String cancelText;
        };

        using FileCallback = std::function<void (const juce::File& chosen)>;
        using AnswerCallback = std::function<void (bool confirmed)>;

        virtual ~PresetDialogs() = default;

        /** Shows a chooser; `onChosen` gets the confirmed file, or an empty juce::File when the user
            cancels. It is never called once this object has been destroyed.
        */
        virtual void chooseFile (const FileRequest& request, FileCallback onChosen) = 0;

        /** Asks a question; `onAnswer` gets true when the user confirms. It is never called once this
            object has been destroyed.
        */
        virtual void ask (const Question& question, AnswerCallback onAnswer) = 0;
    };
} // namespace vexo
