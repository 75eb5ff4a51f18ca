#include "BatchRunner.h"

#include "AudioOutput.h"
#include "BlockRenderer.h"
#include "InterruptGuard.h"
#include "OutputPlan.h"
#include "ProblemLine.h"
#include "ProcessorSetup.h"
#include "ProcessorSupply.h"
#include "ProgressBar.h"
#include "RenderSummary.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vexo::render
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        class Batch
        {
        public:
            Batch (const RenderOptions& o, const std::vector<BatchItem>& i)
                : options (o)
                , items (i)
                , progressBar (! o.quiet)
            {
            }

            BatchResult run()
            {
                const auto workers = juce::jmin (options.jobs, (int) items.size());

                // Read once, before any thread starts: the supply builds processors while the
                // workers run, and every file gets the same settings.
                const auto setup = ProcessorSetup::load (options, printProblemLine);
                prepareOutputFolder (*options.output);
                ProcessorSupply supply ([&setup]
                    {
                        auto processor = std::make_unique<VexoProcessor>();
                        setup.applyTo (*processor);
                        return processor; },
                    workers);

                for (const auto& item : items)
                    item.output.getParentDirectory().createDirectory();

                const auto start = Clock::now();
                std::vector<std::thread> threads;

                for (int i = 0; i < workers; ++i)
                    threads.emplace_back ([this, &supply]
                        { work (supply); });

                while (threadsFinished.load() < (int) threads.size())
                {
                    {
                        const std::scoped_lock hold (lock);
                        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
                        progressBar.showBatch (filesDone.load(), (int) items.size(), result.audioSeconds, elapsed > 0.0 ? result.audioSeconds / elapsed : 0.0);
                    }

                    supply.tend (100);
                }

                for (auto& thread : threads)
                    thread.join();

                progressBar.finish();
                result.wallSeconds = std::chrono::duration<double> (Clock::now() - start).count();
                result.interrupted = InterruptGuard::interrupted();
                return result;
            }

        private:
            void reportProblem (const juce::String& line)
            {
                const std::scoped_lock hold (lock);
                progressBar.finish();
                printProblemLine (line);
            }

            void work (ProcessorSupply& supply)
            {
                for (auto index = next++; index < items.size() && ! InterruptGuard::interrupted(); index = next++)
                {
                    if (! options.overwrite && items[index].output.exists())
                    {
                        skip (items[index]);
                    }
                    else
                    {
                        auto processor = supply.take();
                        renderOne (*processor, items[index]);
                        supply.giveBack (std::move (processor));
                    }

                    ++filesDone;
                }

                ++threadsFinished;
            }

            void renderOne (VexoProcessor& processor, const BatchItem& item)
            {
                try
                {
                    const auto stop = []
                    { return InterruptGuard::interrupted(); };
                    auto clip = readAudioFile (item.input, [this] (const juce::String& warning)
                        { reportProblem (warning); });
                    prepareForClip (processor, clip, options.blockSize);

                    if (renderInPlace (
                            processor, clip, options.blockSize, [] (double) {}, stop)
                            .stopped)
                        return;

                    // An interrupted write removes its temporary file and leaves nothing to report.
                    if (const auto error = writeWav (clip, item.output, options.format, stop); error.isNotEmpty())
                    {
                        if (! stop())
                            fail (item.input.getFullPathName() + ": " + error);

                        return;
                    }

                    const auto levels = Levels::measure (clip.samples);
                    const auto model = activeModelName (processor, options.model ? options.model->getFileName() : juce::String());

                    if (levels.clippedSamples > 0)
                        reportProblem ("warning: " + item.output.getFullPathName() + " " + describeClipping (levels) + " (model " + model + ")");

                    if (const auto faults = processor.getModels().getFaultCount(); faults > 0)
                        reportProblem ("warning: " + item.output.getFullPathName() + ": " + describeModelFaults (faults));

                    const std::scoped_lock hold (lock);
                    ++result.rendered;
                    result.audioSeconds += clip.seconds();
                    ++result.filesPerModel[model];

                    if (levels.clippedSamples > 0)
                    {
                        ++result.clippedFiles;
                        result.clippedSamples += levels.clippedSamples;
                        result.clippedPeakDb = juce::jmax (result.clippedPeakDb, levels.peakDb);
                    }
                }
                catch (const std::bad_alloc&)
                {
                    fail (item.input.getFullPathName() + ": not enough memory to render it");
                }
                catch (const std::exception& error)
                {
                    fail (juce::String::fromUTF8 (error.what()));
                }
            }

            void skip (const BatchItem& item)
            {
                reportProblem (item.output.getFullPathName() + ": exists; not replaced without --overwrite");
                const std::scoped_lock hold (lock);
                ++result.skipped;
            }

            void fail (const juce::String& line)
            {
                reportProblem (line);
                const std::scoped_lock hold (lock);
                ++result.failed;
            }

            const RenderOptions& options;
            const std::vector<BatchItem>& items;
            std::atomic<size_t> next{ 0 };
            std::atomic<int> filesDone{ 0 }, threadsFinished{ 0 };
            std::mutex lock; // guards the result, stderr and the progress bar
            BatchResult result;
            ProgressBar progressBar;
        };
    } // namespace

    BatchResult runBatch (const RenderOptions& options, const std::vector<BatchItem>& items)
    {
        return Batch (options, items).run();
    }
} // namespace vexo::render
