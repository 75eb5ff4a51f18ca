#include "NativePresetDialogs.h"

namespace vexo
{
    NativePresetDialogs::NativePresetDialogs() = default;

    NativePresetDialogs::~NativePresetDialogs() = default;

    void NativePresetDialogs::chooseFile (const FileRequest& request, FileCallback onChosen)
    {
        chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.pattern);

        chooser->launchAsync (request.flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
            { onChosen (finished.getResult()); });
    }

    void NativePresetDialogs::ask (const Question& question, AnswerCallback onAnswer)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                 .withTitle (question.title)
                                 .withMessage (question.message)
                                 .withButton (question.confirmText)
                                 .withButton (question.cancelText);

        // The alert window outlives this object when the plug-in is closed with the question open.
        juce::AlertWindow::showAsync (options, [self = juce::WeakReference<NativePresetDialogs> (this), onAnswer = std::move (onAnswer)] (int result)
            {
            // The first button returns 1, the second and the Escape key 0.
            if (self != nullptr)
                onAnswer (result == 1); });
    }
} // namespace vexo
