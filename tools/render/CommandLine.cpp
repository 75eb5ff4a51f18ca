/*
 * Turns the argument list into RenderOptions and composes the --help text. parseCommandLine walks
 * the arguments once through an ArgumentReader, and options that take a checked value pass the
 * next argument to a parser for its form and range. Bad input is thrown as RenderError, so the
 * caller gets either complete options or none. Whether the paths exist and the parameter IDs are
 * known is not checked at this stage.
 */
#include "CommandLine.h"

#include "HelpLayout.h"
#include "RenderError.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace vexo::render
{
    namespace
    {
        constexpr int smallestBlock = 1;
        constexpr int largestBlock = 65536;
        // Both limits are allowed values. They should stay whole numbers, because the error
        // message prints them cast to int.
        constexpr double lowestRateHz = 8000.0;
        constexpr double highestRateHz = 768000.0;

        /** The whole text must be one finite number: "0.5x", "" and "nan" are refused, where
            juce::String::getDoubleValue would quietly read 0.5, 0 and 0. */
        std::optional<double> parseNumber (const juce::String& text)
        {
            const auto trimmed = text.trim();

            if (trimmed.isEmpty())
                return std::nullopt;

            // Kept in a variable because `end` points into its characters, so the string must live
            // until the comparison below.
            const auto utf8 = trimmed.toStdString();
            char* end = nullptr;
            // strtod sets errno on a range error but does not clear it on success, so an old
            // ERANGE would make a good number look bad.
            errno = 0;
            const auto value = std::strtod (utf8.c_str(), &end);

            // For "0.5x" the end pointer stops at the x, one character short, and the text is
            // refused. "1e999" is out of range, and "inf" is read in full but is not finite. Other
            // forms strtod knows do pass, so 1e3 is 1000.
            if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
                return std::nullopt;

            return value;
        }

        // A relative path is taken from the current directory and an absolute one stands as it is;
        // the file need not exist.
        juce::File resolve (const juce::String& path)
        {
            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }

        // A cursor over the arguments, so that an option can consume its value and the main loop
        // goes on after it. It holds a reference, so the array must outlive the reader.
        class ArgumentReader
        {
        public:
            explicit ArgumentReader (const juce::StringArray& args)
                : arguments (args)
            {
            }

            bool done() const { return next >= arguments.size(); }
            juce::String take() { return arguments[next++]; }

            // Takes the next argument whatever it looks like, even one that starts with a dash: in
            // "-o --quiet" the output is a file named --quiet. Only the end of the list counts as
            // a missing value.
            juce::String valueFor (const juce::String& option)
            {
                if (done())
                    throw RenderError ((option + " needs a value").toStdString());

                return take();
            }

        private:
            const juce::StringArray& arguments;
            int next = 0;
        };

        int parseBlockSize (const juce::String& text)
        {
            const auto number = parseNumber (text);

            // The range is checked on the double before the cast, because converting a double that
            // does not fit an int is undefined. 512.0 passes as 512, while 512.5 differs from its
            // floor and is refused.
            if (! number || *number != std::floor (*number) || *number < smallestBlock || *number > largestBlock)
                throw RenderError (("--block must be a whole number of samples from " + juce::String (smallestBlock) + " to " + juce::String (largestBlock) + ", got \"" + text + "\"")
                                       .toStdString());

            return (int) *number;
        }

        double parseSampleRate (const juce::String& text)
        {
            const auto number = parseNumber (text);

            // Unlike the block size, a rate may have a fraction, so 44100.5 is accepted.
            if (! number || *number < lowestRateHz || *number > highestRateHz)
                throw RenderError (("--rate must be a sample rate in Hz from " + juce::String ((int) lowestRateHz) + " to " + juce::String ((int) highestRateHz) + ", got \"" + text + "\"")
                                       .toStdString());

            return *number;
        }

        int parseJobs (const juce::String& text)
        {
            const auto number = parseNumber (text);

            // Zero is refused because a batch with no workers would end at once with nothing
            // rendered.
            if (! number || *number != std::floor (*number) || *number < 1 || *number > RenderOptions::largestJobs)
                throw RenderError (("--jobs must be a whole number from 1 to " + juce::String (RenderOptions::largestJobs) + ", got \"" + text + "\"").toStdString());

            return (int) *number;
        }

        // The text must match exactly: "32" without the f is refused, and so is "32F".
        SampleFormat parseFormat (const juce::String& text)
        {
            if (text == "16")
                return SampleFormat::int16;

            if (text == "24")
                return SampleFormat::int24;

            if (text == "32f")
                return SampleFormat::float32;

            throw RenderError (("--format must be 16, 24 or 32f, got \"" + text + "\"").toStdString());
        }

        ParameterSetting parseSetting (const juce::String& text)
        {
            if (! text.containsChar ('='))
                throw RenderError (("--set needs ID=VALUE, got \"" + text + "\"").toStdString());

            ParameterSetting setting;
            // Splits at the first equals sign, so "gain=-3.5" gives the ID gain and the value
            // -3.5, while "a=b=1" leaves "b=1" as the value, which is not a number. Spaces around
            // either side are dropped.
            setting.id = text.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto valueText = text.fromFirstOccurrenceOf ("=", false, false);
            const auto number = parseNumber (valueText);

            if (! number)
                throw RenderError (("the value of " + setting.id + " is not a number: \"" + valueText + "\"").toStdString());

            setting.value = (float) *number;
            return setting;
        }

        /** "a" or "an" before a number as it is read out: "an" when its first word is eight,
            eleven, eighteen or eighty, as in "an 8.50 s demo". The whole part is read in groups
            of thousands, so 8500 begins "eight thousand" and 1800 "one thousand". */
        juce::String articleBefore (const juce::String& number)
        {
            // Only the whole part decides the article: 8.50 becomes 8 and takes "an".
            auto leading = number.upToFirstOccurrenceOf (".", false, false).getLargeIntValue();

            // Leaves the leading group of thousands: 18000 becomes 18, "eighteen thousand", and
            // takes "an".
            while (leading >= 1000)
                leading /= 1000;

            // A group of three digits is read from its hundreds, so 811 becomes 8 and takes "an",
            // while 110 becomes 1 and takes "a". This has to follow the thousands, or 1800 would
            // be cut to 18.
            if (leading >= 100)
                leading /= 100;

            return leading == 8 || leading == 11 || leading == 18 || (leading >= 80 && leading <= 89) ? "an" : "a";
        }

        /** One option of --help: its name, then what it does in a column of its own. */
        juce::String option (const juce::String& name, const juce::String& description)
        {
            constexpr int descriptionColumn = 22;
            // Two leading spaces, the name padded to 19 and one more space make up the 22 columns.
            // A name longer than 19 is not cut and pushes its description to the right.
            return wrapLine ("  " + name.paddedRight (' ', descriptionColumn - 3) + " " + description, descriptionColumn);
        }
    } // namespace

    // Options may come in any order and mix with inputs. When one is repeated the last value
    // stands, except that each --set adds a setting and each plain argument an input. --help and
    // --version only set a flag, so a bad argument after them is still refused.
    RenderOptions parseCommandLine (const juce::StringArray& arguments)
    {
        RenderOptions options;
        // hardware_concurrency may return 0 when the number of cores is unknown, hence at least
        // one job.
        options.jobs = juce::jmax (1, (int) std::thread::hardware_concurrency());
        ArgumentReader reader (arguments);

        while (! reader.done())
        {
            // Whatever starts with a dash and matches no option is refused instead of being taken
            // as an input, so that a mistyped option is noticed. A file whose name begins with a
            // dash can be given as ./-take.wav.
            const auto argument = reader.take();

            if (argument == "-h" || argument == "--help")
                options.showHelp = true;
            else if (argument == "--version")
                options.showVersion = true;
            else if (argument == "-o" || argument == "--output")
            {
                // The text is kept as typed because juce::File drops a trailing slash, and that
                // slash is what tells a folder that does not exist yet from a file.
                const auto path = reader.valueFor (argument);
                options.output = resolve (path);
                options.outputNamedAsFolder = path.endsWithChar ('/');
            }
            else if (argument == "--preset")
                options.preset = resolve (reader.valueFor (argument));
            else if (argument == "--model")
                options.model = resolve (reader.valueFor (argument));
            else if (argument == "--set")
                options.settings.push_back (parseSetting (reader.valueFor (argument)));
            else if (argument == "--block")
                options.blockSize = parseBlockSize (reader.valueFor (argument));
            else if (argument == "--rate")
                options.sampleRate = parseSampleRate (reader.valueFor (argument));
            else if (argument == "-j" || argument == "--jobs")
                options.jobs = parseJobs (reader.valueFor (argument));
            else if (argument == "--format")
                options.format = parseFormat (reader.valueFor (argument));
            else if (argument == "-n" || argument == "--dry-run")
                options.dryRun = true;
            else if (argument == "--overwrite")
                options.overwrite = true;
            else if (argument == "-q" || argument == "--quiet")
                options.quiet = true;
            else if (argument.startsWith ("-"))
                throw RenderError (("unknown option " + argument + " (try --help)").toStdString());
            else
                options.inputs.push_back (resolve (argument));
        }

        // Checked after the loop, since --rate may stand before or after the input it conflicts
        // with.
        if (! options.inputs.empty() && options.sampleRate)
            throw RenderError ("--rate sets the rate of the built-in demo; an input file is rendered at its own rate");

        return options;
    }

    // Builds the whole --help text, with the caller's parameter list placed right below --set. The
    // defaults it mentions, such as 512 and 48000, are written out as text and not read from
    // RenderOptions, so a changed default has to be changed here as well.
    juce::String usageText (const juce::String& parameterList, double demoSeconds)
    {
        // Number and article are both taken from this rounded text so that they agree: 7.999
        // prints as 8.00 and needs "an".
        const auto seconds = juce::String (demoSeconds, 2);
        juce::String text;
        // The synopsis is broken into lines by hand and bypasses wrapLine, so a new option has to
        // be fitted into its columns here.
        text << "usage: vexo-render [INPUT] [-o OUTPUT] [--preset FILE.rcp] [--set ID=VALUE ...]\n"
                "                   [--block N] [--rate HZ] [--model FILE.json]\n"
                "                   [--format 16|24|32f] [--dry-run] [--quiet]\n"
                "       vexo-render INPUT... -o FOLDER [--jobs N] [--overwrite]\n"
                "                   [the options above but --rate]\n"
                "       vexo-render --help | --version\n"
                "\n"
             << wrapLine ("Runs INPUT (WAV or AIFF, mono or stereo) through the Vexo processor as a host would and writes a WAV "
                          "(32-bit float unless --format says otherwise), by default INPUT's name with \"-vexo\". Without INPUT it "
                          "synthesises " +
                        articleBefore (seconds) + " " + seconds + " s demo and writes both vexo-demo-dry.wav and vexo-demo.wav (or OUTPUT and OUTPUT-dry).",
                    0)
             << "\n"
             << wrapLine ("Several inputs, or folders (searched recursively for .wav, .aif and .aiff), render into the folder -o "
                          "names, keeping their layout under it; each file is reported only when something goes wrong, and one "
                          "that fails does not stop the others.",
                    0)
             << "\n"
             << option ("-o, --output FILE", "where to write the processed audio (a folder for several inputs); a missing folder is made")
             << option ("--preset FILE.rcp", "start from a saved preset")
             << option ("--set ID=VALUE", "a parameter's plain value, after any preset; repeatable:")
             << parameterList
             << option ("--block N", "samples per processing block (default 512)")
             << option ("--rate HZ", "sample rate of the demo (default 48000)")
             << option ("--model FILE.json", "run this model document instead of the built-in ones")
             << option ("--format 16|24|32f", "WAV sample format: 16-bit (TPDF dithered) or 24-bit integer, or 32-bit float (default 32f); "
                                              "always at the input's rate")
             << option ("-j, --jobs N", "files rendered at once (default: the number of cores)")
             << option ("-n, --dry-run", "list what would be written, skipped and refused; write nothing")
             << option ("--overwrite", "replace outputs of a batch that exist (skipped otherwise)")
             << option ("-q, --quiet", "no progress bar and no summary")
             << option ("--version", "print the version")
             << "\n"
             << wrapLine ("The output has the input's length and is not shifted: like a host without delay compensation, the dry "
                          "share arrives 2 samples late (the reported latency).",
                    0)
             << wrapLine ("Exit codes: 0 done, 1 some files failed or were skipped (a batch) or writing failed, 2 bad arguments "
                          "or input (nothing written); after Ctrl-C 128 + the signal (130), finished files kept.",
                    0);
        return text;
    }
} // namespace vexo::render
