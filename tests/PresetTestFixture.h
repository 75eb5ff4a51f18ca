#pragma once

#include "ProcessorTestUtilities.h"
#include "presets/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo::test
{
    /** Pumps the message loop until `done` holds or about three seconds have passed; returns `done`. */
    inline bool pumpUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return done();
    }

    /** Pumps long enough for the parameter tree's slowest timer tick (its interval grows to 500 ms
        when idle) and for any queued combo-box notification, for checks that something did NOT happen.
    */
    inline void pumpPastTreeTimer()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (650);
    }

    /** True once the tree has copied every parameter's current value into its "value" property. */
    inline bool treeHoldsParameterValues (ZuduzarezAudioProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto child = processor.parameterTree->state.getChildWithProperty ("id", ranged->paramID);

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

    inline juce::String currentPresetName (ZuduzarezAudioProcessor& processor)
    {
        return processor.parameterTree->state["Current_Selected_Preset"].toString();
    }

    inline juce::var modifiedFlag (ZuduzarezAudioProcessor& processor)
    {
        return processor.parameterTree->state["Preset_Has_Been_Modified"];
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

    /** Stands in for the native file chooser: records every request and answers with `answer`
        (an empty file is a cancel).
    */
    struct ScriptedChooser
    {
        void install (ProcessorPresetManager& manager)
        {
            manager.chooseFile = [this] (const ProcessorPresetManager::FileRequest& request)
            {
                requests.push_back (request);
                return answer;
            };
        }

        std::vector<ProcessorPresetManager::FileRequest> requests;
        juce::File answer;
    };

    /** Gives each test its own empty home folder (HOME and XDG_CONFIG_HOME, restored afterwards),
        so a processor created in the test meets a real first start and never the user's folders.
    */
    class PresetFolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            previousHome = read ("HOME");
            previousConfigHome = read ("XDG_CONFIG_HOME");

            home = juce::File::createTempFile ("vexo-preset-home");
            ASSERT_TRUE (home.createDirectory());
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

            presetFolder = home.getChildFile (".config/Application Support/Marrowtone/Presets/Vexo");
            legacyFolder = home.getChildFile ("Documents/Marrowtone/Presets/Vexo");
        }

        void TearDown() override
        {
            restore ("HOME", previousHome);
            restore ("XDG_CONFIG_HOME", previousConfigHome);
            home.setReadOnly (false, true);
            home.deleteRecursively();
        }

        /** A processor whose file choosers are the test's `chooser`. */
        std::unique_ptr<ZuduzarezAudioProcessor> makeProcessor()
        {
            auto processor = std::make_unique<ZuduzarezAudioProcessor>();
            chooser.install (*processor->presetManager);
            return processor;
        }

        static void writeText (const juce::File& file, const juce::String& text)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (text));
        }

        juce::File home, presetFolder, legacyFolder;
        ScriptedChooser chooser;

    private:
        static std::optional<std::string> read (const char* name)
        {
            if (const auto* value = std::getenv (name))
                return std::string (value);

            return std::nullopt;
        }

        static void restore (const char* name, const std::optional<std::string>& value)
        {
            if (value.has_value())
                setenv (name, value->c_str(), 1);
            else
                unsetenv (name);
        }

        std::optional<std::string> previousHome, previousConfigHome;
    };
} // namespace vexo::test
