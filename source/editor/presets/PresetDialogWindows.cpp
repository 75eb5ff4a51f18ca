/*
 * Shows a file chooser or a two-button question without blocking, and hands the result to the
 * caller's callback. The chooser belongs to this object, so its callback cannot come after
 * destruction; the framework owns the alert, so its callback checks a weak reference first.
 */
#include "PresetDialogWindows.h"

namespace vexo
{
    PresetDialogWindows::PresetDialogWindows() = default;

    PresetDialogWindows::~PresetDialogWindows() = default;

    void PresetDialogWindows::chooseFile (const FileRequest& request, FileCallback onChosen)
    {
#if JUCE_LINUX || JUCE_BSD
        constexpr auto usePlatformChooser = false;
#else
        constexpr auto usePlatformChooser = true;
#endif

        // Held as a member because launchAsync returns at once: a local chooser would be
        // destroyed, and its window closed, before the user could pick.
        chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.pattern, usePlatformChooser);

        // Cancelling calls back too, with the empty juce::File that getResult() returns when
        // nothing was chosen, so onChosen has to handle that.
        chooser->launchAsync (request.flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
            { onChosen (finished.getResult()); });
    }

    void PresetDialogWindows::ask (const Question& question, AnswerCallback onAnswer)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                 .withTitle (question.title)
                                 .withMessage (question.message)
                                 .withButton (question.confirmText)
                                 .withButton (question.cancelText);

        // The alert window outlives this object when the plug-in is closed with the question open.
        juce::AlertWindow::showAsync (options, [self = juce::WeakReference<PresetDialogWindows> (this), onAnswer = std::move (onAnswer)] (int result)
            {
            // The first button returns 1, the second and the Escape key 0.
            if (self != nullptr)
                onAnswer (result == 1); });
    }
} // namespace vexo
