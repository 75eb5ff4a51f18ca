#pragma once

#include "ProcessorTestUtilities.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace vexo::test
{
    /** Makes every write past a few bytes fail, for root too: the kernel refuses to grow any file
        beyond the limit (EFBIG). The signal that comes with it is ignored while the limit holds.
    */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            auto limited = previous;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous{};
        void (*previousHandler) (int) = nullptr;
    };

    /** Pumps the message loop until `done` holds or about `milliseconds` have passed; returns `done`. */
    inline bool pumpUntil (const std::function<bool()>& done, int milliseconds = 3000)
    {
        for (int i = 0; i < milliseconds / 10 && ! done(); ++i)
            runMessagesFor (10);

        return done();
    }

    /** Pumps long enough for the parameter tree's slowest timer tick (its interval grows to 500 ms
        when idle) and for any queued combo-box notification, for checks that something did NOT happen.
    */
    inline void pumpPastTreeTimer()
    {
        runMessagesFor (650);
    }

    /** True once the tree has copied every parameter's current value into its "value" property. */
    inline bool treeHoldsParameterValues (VexoProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto child = processor.getParameterTree().state.getChildWithProperty ("id", ranged->paramID);

            if (! child.hasProperty ("value") || (float) child["value"] != plain (processor, ranged->paramID))
                return false;
        }

        return true;
    }

    /** A file's whole content; empty when it cannot be read. */
    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    inline juce::ValueTree readPresetTree (const juce::File& file)
    {
        const auto bytes = bytesOf (file);
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }

    inline juce::String currentPresetName (VexoProcessor& processor)
    {
        return processor.getParameterTree().state["Current_Selected_Preset"].toString();
    }

    inline juce::var modifiedFlag (VexoProcessor& processor)
    {
        return processor.getParameterTree().state["Preset_Has_Been_Modified"];
    }

    /** Relative paths of everything below a folder, hidden entries included, sorted. */
    inline juce::StringArray listTree (const juce::File& folder)
    {
        juce::StringArray paths;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (folder));

        paths.sort (false);
        return paths;
    }

    /** What the desktop's trash holds for one trashed file. */
    struct TrashEntry
    {
        juce::File file;
        juce::File info;
        juce::String originalPath;
        juce::String deletionDate;
    };

    /** Reads every record in a freedesktop.org trash folder, sorted by name. */
    inline std::vector<TrashEntry> trashEntries (const juce::File& trashFolder)
    {
        std::vector<TrashEntry> entries;
        auto infos = trashFolder.getChildFile ("info").findChildFiles (juce::File::findFiles, false, "*.trashinfo");
        infos.sort();

        for (const auto& info : infos)
        {
            juce::StringArray lines;
            lines.addLines (info.loadFileAsString());
            EXPECT_EQ (lines[0], "[Trash Info]") << info.getFullPathName();
            TrashEntry entry{ trashFolder.getChildFile ("files").getChildFile (info.getFileNameWithoutExtension()), info, {}, {} };

            for (const auto& line : lines)
            {
                if (line.startsWith ("Path="))
                    entry.originalPath = juce::URL::removeEscapeChars (line.fromFirstOccurrenceOf ("=", false, false));
                else if (line.startsWith ("DeletionDate="))
                    entry.deletionDate = line.fromFirstOccurrenceOf ("=", false, false);
            }

            entries.push_back (entry);
        }

        return entries;
    }

    /** Puts a trashed file back where its record says it came from, as a file manager's Restore does. */
    inline bool restoreFromTrash (const TrashEntry& entry)
    {
        const juce::File original (entry.originalPath);
        return original.getParentDirectory().createDirectory() && std::rename (entry.file.getFullPathName().toRawUTF8(), original.getFullPathName().toRawUTF8()) == 0 && entry.info.deleteFile();
    }

    /** The answers a test gives in place of the user: the file a chooser returns (an empty file
        is a cancel) and the answer to a question. Every request and question is recorded. With
        `holdAnswers` the dialog stays open until `answerHeld`, as a real one does.
    */
    struct DialogScript
    {
        /** Answers the dialog held open, with the answer set by then. */
        void answerHeld()
        {
            auto respond = std::exchange (held, {});
            ASSERT_TRUE (respond != nullptr) << "no dialog is open";
            respond();
        }

        std::vector<PresetDialogs::FileRequest> requests;
        std::vector<PresetDialogs::Question> questions;
        juce::File answer;
        bool confirm = false;
        bool holdAnswers = false;
        std::function<void()> held;
    };

    /** The dialogs of one preset manager, answered from a test's script. */
    class ScriptedDialogs : public PresetDialogs
    {
    public:
        explicit ScriptedDialogs (DialogScript& scriptToUse)
            : script (scriptToUse)
        {
        }

        // A dialog never answers once its owner has gone.
        ~ScriptedDialogs() override { script.held = nullptr; }

        void chooseFile (const FileRequest& request, FileCallback onChosen) override
        {
            script.requests.push_back (request);
            respond ([this, onChosen]
                { onChosen (script.answer); });
        }

        void ask (const Question& question, AnswerCallback onAnswer) override
        {
            script.questions.push_back (question);
            respond ([this, onAnswer]
                { onAnswer (script.confirm); });
        }

    private:
        void respond (std::function<void()> answer)
        {
            if (script.holdAnswers)
                script.held = std::move (answer);
            else
                answer();
        }

        DialogScript& script;
    };

    /** A home folder of its own (HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into it) for as long
        as it lives; the previous values come back and the folder is removed afterwards.
    */
    class ScratchHome
    {
    public:
        ScratchHome()
        {
            for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
                previous.emplace_back (name, read (name));

            folder.createDirectory();
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        }

        ~ScratchHome()
        {
            for (const auto& [name, value] : previous)
            {
                if (value.has_value())
                    setenv (name, value->c_str(), 1);
                else
                    unsetenv (name);
            }

            folder.setReadOnly (false, true);
            folder.deleteRecursively();
        }

        const juce::File folder = juce::File::createTempFile ("vexo-preset-home");
        const juce::File presetFolder = folder.getChildFile (".config/Application Support/Marrowtone/Presets/Vexo");
        const juce::File trashFolder = folder.getChildFile (".local/share/Trash");

    private:
        static std::optional<std::string> read (const char* name)
        {
            if (const auto* value = std::getenv (name))
                return std::string (value);

            return std::nullopt;
        }

        std::vector<std::pair<const char*, std::optional<std::string>>> previous;

        JUCE_DECLARE_NON_COPYABLE (ScratchHome)
    };

    /** Gives each test its own empty home folder, so a processor created in the test meets a real
        first start and never the user's folders.
    */
    class PresetFolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            scratch = std::make_unique<ScratchHome>();
            home = scratch->folder;
            presetFolder = scratch->presetFolder;
            trashFolder = scratch->trashFolder;
            legacyFolder = home.getChildFile ("Documents/Marrowtone/Presets/Vexo");
        }

        void TearDown() override { scratch.reset(); }

        /** A processor whose dialogs answer from the test's `dialogs`. */
        std::unique_ptr<VexoProcessor> makeProcessor()
        {
            auto processor = std::make_unique<VexoProcessor>();
            processor->getPresetManager().dialogs = std::make_unique<ScriptedDialogs> (dialogs);
            return processor;
        }

        static void writeText (const juce::File& file, const juce::String& text)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (text));
        }

        std::unique_ptr<ScratchHome> scratch;
        juce::File home, presetFolder, trashFolder, legacyFolder;
        DialogScript dialogs;
    };
} // namespace vexo::test
