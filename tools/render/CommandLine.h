#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vexo::render
{
    /** One "--set ID=VALUE" as typed: the value is parsed, its range is checked later against the
        parameter it names. */
    struct ParameterSetting
    {
        juce::String id;
        float value = 0.0f;
    };

    /** The sample format of the WAV files written. */
    enum class SampleFormat
    {
        int16,
        int24,
        float32
    };

    /** What the command line asks for. Files are absolute, resolved against the working folder. */
    struct RenderOptions
    {
        /** The most files rendered at once that --jobs accepts. */
        static constexpr int largestJobs = 256;

        std::vector<juce::File> inputs;
        std::optional<juce::File> output;
        bool outputNamedAsFolder = false; // typed with a trailing slash
        std::optional<juce::File> preset;
        std::optional<juce::File> model;
        std::vector<ParameterSetting> settings;
        int blockSize = 512;
        std::optional<double> sampleRate;
        int jobs = 1;
        SampleFormat format = SampleFormat::float32;
        bool dryRun = false;
        bool overwrite = false;
        bool quiet = false;
        bool showHelp = false;
        bool showVersion = false;
    };

    /** Parses the arguments after the program name. Throws RenderError for anything malformed: an
        unknown option, a missing value, a value that is not a number, a bad block size, rate or
        number of jobs. --jobs defaults to the number of cores. */
    RenderOptions parseCommandLine (const juce::StringArray& arguments);

    /** The help text that --help prints, with the parameter list (see describeParameters) and the
        demo's length in seconds filled in. */
    juce::String usageText (const juce::String& parameterList, double demoSeconds);
} // namespace vexo::render
