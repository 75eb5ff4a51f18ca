// vexo-render: runs audio through the Vexo processor exactly as a host would, or renders the
// built-in demo when no input is given.

#include "AudioInput.h"
#include "AudioOutput.h"
#include "BatchPlan.h"
#include "BatchRunner.h"
#include "BlockRenderer.h"
#include "CommandLine.h"
#include "DemoSong.h"
#include "InterruptGuard.h"
#include "OutputPlan.h"
#include "ParameterHelp.h"
#include "ProblemLine.h"
#include "ProcessorSetup.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "RenderSummary.h"

#include <iostream>
#include <new>
#include <string>

using namespace vexo::render;

namespace
{
    constexpr int badInputExitCode = 2;
    constexpr int writeFailedExitCode = 1;
    // The same value as a failed write, so a caller of the program cannot tell the two apart by
    // exit code.
    constexpr int someFilesFailedExitCode = 1;
    // Used for the demo when the options give no sample rate.
    constexpr double demoRateHz = 48000.0;

    /** A shell's convention: killed by signal N exits with 128 + N. */
    int interruptedExitCode()
    {
        // SIGINT (2) gives 130 and SIGTERM (15) gives 143. Call it only once a signal has arrived;
        // before that it would return a plain 128.
        return 128 + InterruptGuard::signalNumber();
    }

    /** Lists each output as the run would treat it: skipped when it exists without --overwrite,
        refused when its input is one the run refuses (checked from the headers, as the run checks
        them before rendering), written otherwise; then how many of each. */
    void listDryRun (const std::vector<BatchItem>& items, bool overwrite)
    {
        int written = 0, skipped = 0, refused = 0;

        for (const auto& item : items)
        {
            // An empty File as input stands for the demo, which has no headers to check and so is
            // never refused.
            const auto isDemo = item.input == juce::File();
            std::cout << (isDemo ? juce::String ("built-in demo") : item.input.getFullPathName()) << " -> " << item.output.getFullPathName();

            // Tested before the refusal, so an output that exists counts as skipped even if its
            // input would also be refused, and that input is not opened here.
            if (! overwrite && item.output.exists())
            {
                ++skipped;
                std::cout << " (exists: skipped without --overwrite)";
            }
            else if (const auto refusal = isDemo ? juce::String() : refusalOf (item.input); refusal.isNotEmpty())
            {
                ++refused;
                std::cout << " (refused: " << refusal << ")";
            }
            else
            {
                ++written;

                if (item.output.exists())
                    std::cout << " (replaces the existing file)";
            }

            std::cout << "\n";
        }

        std::cout << written << (written == 1 ? " file" : " files") << " would be written, " << skipped << " skipped, " << refused << " refused; a dry run writes nothing\n"
                  << std::flush;
    }

    int runBatchRender (const RenderOptions& options)
    {
        const auto items = planBatch (options);

        if (options.dryRun)
        {
            listDryRun (items, options.overwrite);
            // Zero even when some files are listed as skipped or refused: the listing itself
            // succeeded.
            return 0;
        }

        juce::ScopedJuceInitialiser_GUI framework;
        const auto result = runBatch (options, items);

        // Checked before the summary and the failure count, so a run cut short reports the
        // signal's exit code whatever had failed or been skipped by then.
        if (result.interrupted)
        {
            printProblemLine ("interrupted: " + juce::String (result.rendered) + " files finished, the unfinished ones removed");
            return interruptedExitCode();
        }

        if (! options.quiet)
            std::cout << formatBatchSummary (result) << std::flush;

        // A skipped file counts against the run like a failed one: five rendered and one skipped
        // still exit with 1.
        return result.failed + result.skipped == 0 ? 0 : someFilesFailedExitCode;
    }

    int run (const juce::StringArray& arguments)
    {
        // From the start, so a Ctrl-C at any point ends the run through the same tidy path.
        const InterruptGuard interruptGuard;
        const auto options = parseCommandLine (arguments);

        // Help is tested before the version, so asking for both prints the help alone. Both return
        // before any audio is read or JUCE's GUI side is started.
        if (options.showHelp)
        {
            std::cout << usageText (describeParameters(), demoSongSeconds());
            return 0;
        }

        if (options.showVersion)
        {
            std::cout << "vexo-render " << VEXO_VERSION << std::endl;
            return 0;
        }

        if (isBatch (options))
            return runBatchRender (options);

        const auto plan = planOutputs (options);
        // No inputs leaves this empty, which selects the demo below and later becomes the empty
        // File that marks it in the listing and the report.
        const auto input = options.inputs.empty() ? std::optional<juce::File>() : options.inputs.front();
        auto clip = input ? readAudioFile (*input, printProblemLine) : synthesiseDemoSong (options.sampleRate.value_or (demoRateHz));
        // Copied now because the render overwrites `clip`. The untouched copy supplies the dry
        // file and the input levels in the report.
        const auto dryClip = clip;

        if (options.dryRun)
        {
            std::vector<BatchItem> targets{ { input.value_or (juce::File()), plan.processed } };

            // An empty File in the plan means no dry output was asked for; the write loop below
            // skips it by the same test.
            if (plan.dry != juce::File())
                targets.push_back ({ juce::File(), plan.dry });

            // A single render replaces its one named output, as it always has.
            listDryRun (targets, true);
            return 0;
        }

        // Declared before the setup and the processor so that it is destroyed after them; JUCE
        // objects that rely on the message manager must not outlive it.
        juce::ScopedJuceInitialiser_GUI framework;
        const auto setup = ProcessorSetup::load (options, printProblemLine);
        vexo::VexoProcessor processor;

        setup.applyTo (processor);
        prepareForClip (processor, clip, options.blockSize);
        // Last before rendering, so arguments or files that are refused leave no folder behind.
        prepareOutputFolder (plan.processed.getParentDirectory());

        ProgressBar progressBar (! options.quiet);
        // Captures nothing and reads only the shared flag, so the render and the WAV writer can
        // both poll it.
        const auto stop = []
        { return InterruptGuard::interrupted(); };
        const auto timing = renderInPlace (
            processor, clip, options.blockSize, [&progressBar] (double done)
            { progressBar.show (done); },
            stop);
        // Comes before the test for a stop, so the bar is closed on the interrupted path too.
        progressBar.finish();

        // No audio file has been written yet, so an interrupted render can simply leave.
        if (timing.stopped)
            return interruptedExitCode();

        // Holds pointers to the two local clips to avoid copying the audio again; both outlive the
        // loop. The dry file goes first, so it is already on disk if writing the processed one
        // fails.
        const std::vector<std::pair<const AudioClip*, juce::File>> writes{ { &dryClip, plan.dry }, { &clip, plan.processed } };

        for (const auto& [audio, target] : writes)
        {
            if (target == juce::File())
                continue;

            if (const auto error = writeWav (*audio, target, options.format, stop); error.isNotEmpty())
            {
                // An error that comes back once a signal has arrived is treated as the
                // interruption: it exits with the signal's code and prints no problem line.
                if (stop())
                    return interruptedExitCode();

                printProblemLine (error);
                return writeFailedExitCode;
            }
        }

        // Gathered only after both writes have succeeded, so a summary is never printed for a
        // render whose files are incomplete. The levels compare the untouched copy with the
        // processed clip, while latency, faults and meters are read from the processor as the
        // render left it.
        if (! options.quiet)
        {
            RenderReport report;
            report.input = input.value_or (juce::File());
            report.output = plan.processed;
            report.dryOutput = plan.dry;
            report.channels = clip.samples.getNumChannels();
            report.sampleRate = clip.sampleRate;
            report.numSamples = clip.samples.getNumSamples();
            report.blockSize = options.blockSize;
            report.modelName = activeModelName (processor, options.model ? options.model->getFileName() : juce::String());
            report.latencySamples = processor.getLatencySamples();
            report.modelFaults = processor.getModels().getFaultCount();
            report.in = Levels::measure (dryClip.samples);
            report.out = Levels::measure (clip.samples);
            report.meterLeft = processor.getMeters().left.load();
            report.meterRight = processor.getMeters().right.load();
            report.processingSeconds = timing.processingSeconds;
            std::cout << formatSummary (report) << std::flush;
        }

        return 0;
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    // Starts at 1 to leave out the program's name, which the parser does not expect.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // Whatever goes wrong ends the same way: one line on stderr and exit code 2.
    try
    {
        return run (arguments);
    }
    catch (const std::bad_alloc&)
    {
        // This handler has to stand before the one for std::exception, its base class, which would
        // otherwise catch the error first and print the library's own wording.
        printProblemLine ("not enough memory for this render");
    }
    catch (const std::exception& error)
    {
        printProblemLine (juce::String::fromUTF8 (error.what()));
    }
    catch (...)
    {
        printProblemLine ("an unexpected error ended the render");
    }

    // Reached only from the handlers above, since a run that does not throw returns its own code.
    return badInputExitCode;
}
