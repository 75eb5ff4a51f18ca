#pragma once

// A user's model documents for the tests: the built-in ones, saved as a user's file with the rate
// and name a test gives them.

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace vexo::test
{
    inline juce::File resourceFile (const char* name)
    {
        return juce::File (VEXO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("resources").getChildFile (name);
    }

    /** Writes the built-in document `builtIn` to `file`, stating `rate` (none when 0) and `name`
        (none when null); returns the file. */
    inline juce::File writeUserDocument (const juce::File& file, const char* builtIn, double rate, const char* name = nullptr)
    {
        auto document = nlohmann::json::parse (resourceFile (builtIn).loadFileAsString().toStdString());

        if (rate > 0.0)
            document["model_data"]["sample_rate"] = rate;

        if (name != nullptr)
            document["model_data"]["name"] = name;

        file.replaceWithText (document.dump());
        return file;
    }
} // namespace vexo::test
