/*
 * Renders the planned files on several worker threads while the calling thread redraws the
 * progress bar and tends the supply of processors. Workers claim files from one atomic counter,
 * skip or render them, and add the outcome to a shared result under `lock`. For each pair of rate
 * and channel count one settled processor is kept apart, and the workers' own processors start
 * from its state. The calling thread has to go on tending until the last worker has signalled its
 * end, and only then joins them.
 */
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
#include <map>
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
            // Keeps references to the options and items, so both must outlive the batch.
            Batch (const RenderOptions& o, const std::vector<BatchItem>& i)
                : options (o)
                , items (i)
                , progressBar (! o.quiet)
            {
            }

            BatchResult run()
            {
                // More workers than files would have nothing to do: 8 jobs for 3 files start 3
                // threads.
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

                // Done before the workers start, so that none of them has to make folders for its
                // output.
                for (const auto& item : items)
                    item.output.getParentDirectory().createDirectory();

                // Loading the settings and making folders come before this, so they do not count
                // towards the reported speed.
                const auto start = Clock::now();
                std::vector<std::thread> threads;

                // The index is captured by value because the loop goes on changing it; it gives
                // each worker a slot in `underWay` of its own. The supply can be captured by
                // reference because the threads are joined before it goes out of scope.
                for (int i = 0; i < workers; ++i)
                    threads.emplace_back ([this, &supply, i]
                        { work (supply, underWay[(size_t) i]); });

                // Waits on a counter instead of joining at once: a worker may be waiting for a
                // processor that is built on this thread, and a blocking join would keep both
                // waiting.
                while (threadsFinished.load() < (int) threads.size())
                {
                    showProgress (start);
                    supply.tend (100);
                }

                // Destroying a std::thread that is still joinable would terminate the program.
                // After the joins no worker touches `result`, so it is used below without the
                // lock.
                for (auto& thread : threads)
                    thread.join();

                progressBar.finish();
                result.wallSeconds = std::chrono::duration<double> (Clock::now() - start).count();
                result.interrupted = InterruptGuard::interrupted();
                return result;
            }

        private:
            /** How far a worker is through the file it renders; guarded by `lock`. */
            struct FileUnderWay
            {
                double fraction = 0.0;
                double seconds = 0.0; // not yet in result.audioSeconds
            };

            // Adds the files under way to the finished ones. With 60 s of audio finished, 10 s
            // done of a file under way and 2 s elapsed, the speed shown is 70 / 2 = 35 times real
            // time.
            void showProgress (Clock::time_point start)
            {
                const std::scoped_lock hold (lock);
                auto part = 0.0, seconds = 0.0;

                for (const auto& file : underWay)
                {
                    part += file.fraction;
                    seconds += file.seconds;
                }

                const auto audio = result.audioSeconds + seconds;
                const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
                progressBar.showBatch (filesDone.load(), part, (int) items.size(), audio, elapsed > 0.0 ? audio / elapsed : 0.0);
            }

            // Takes `lock` itself, and std::mutex is not recursive, so a caller must not hold it
            // already. Finishing the bar and printing under one lock keeps another worker's line
            // or a redraw from coming between them.
            void reportProblem (const juce::String& line)
            {
                const std::scoped_lock hold (lock);
                progressBar.finish();
                printProblemLine (line);
            }

            /** Each worker keeps one processor for its files: every file starts it from the settled
                state of its rate and channels, which leaves nothing of the file before. */
            void work (ProcessorSupply& supply, FileUnderWay& underWayHere)
            {
                ProcessorSupply::Processor processor;

                // The increment claims the index, so no two workers get the same file. After an
                // interrupt a claimed file may be left untouched; it then counts as neither
                // rendered, failed nor skipped.
                for (auto index = next++; index < items.size() && ! InterruptGuard::interrupted(); index = next++)
                {
                    if (! options.overwrite && items[index].output.exists())
                    {
                        skip (items[index]);
                    }
                    else
                    {
                        // Taken only when there is something to render, so a worker whose files
                        // are all skipped never asks for one.
                        if (processor == nullptr)
                            processor = supply.take();

                        renderOne (processor, items[index], supply, underWayHere);
                    }

                    // The file leaves the bar's part under way as it joins the files done.
                    const std::scoped_lock hold (lock);
                    // Skipped and failed files count as well, since the bar measures progress
                    // through the list and not success. Clearing the slot under the same lock
                    // keeps showProgress from counting the file both as done and as under way.
                    ++filesDone;
                    underWayHere = {};
                }

                if (processor != nullptr)
                    supply.giveBack (std::move (processor));

                // Has to stay last: once all workers are counted the calling thread stops tending
                // the supply, so the processor must have been given back by then.
                ++threadsFinished;
            }

            /** The processor settled for the clip's rate and channels, settled the first time one
                is asked for: every file of the batch starts from there, as if settled on its own,
                without running the second of silence again. Never processes after that. */
            const VexoProcessor& settledFor (const AudioClip& clip, ProcessorSupply& supply)
            {
                // Held while settling, so a second worker that needs the same rate and channels
                // waits for the result instead of settling another. A mutex apart from `lock` lets
                // progress and reports go on meanwhile.
                const std::scoped_lock hold (settledLock);
                // The first lookup of a pair such as 48000 Hz and 2 channels inserts an empty
                // pointer, filled below. std::map does not move its elements on insertion, so the
                // processor returned stays valid while other workers add theirs.
                auto& processor = settled[{ clip.sampleRate, clip.samples.getNumChannels() }];

                if (processor == nullptr)
                {
                    processor = supply.take();
                    prepareForClip (*processor, clip, options.blockSize);
                }

                return *processor;
            }

            // Reads, renders, writes and then counts one file. `kept` is a reference so that a
            // processor replaced here also serves the worker's next file. Standard exceptions are
            // caught inside, because one that escaped a thread would terminate the whole program.
            void renderOne (ProcessorSupply::Processor& kept, const BatchItem& item, ProcessorSupply& supply, FileUnderWay& underWayHere)
            {
                try
                {
                    const auto stop = []
                    { return InterruptGuard::interrupted(); };
                    auto clip = readAudioFile (item.input, [this] (const juce::String& warning)
                        { reportProblem (warning); });
                    // Should the settled processor differ, a fresh one settles on its own.
                    if (! prepareToContinue (*kept, clip, options.blockSize, settledFor (clip, supply)))
                    {
                        supply.giveBack (std::move (kept));
                        kept = supply.take();
                        prepareForClip (*kept, clip, options.blockSize);
                    }

                    auto& processor = *kept;

                    // A quarter of an 8 s clip shows as 2 s of audio in the batch's speed.
                    const auto showDone = [this, &underWayHere, &clip] (double fraction)
                    {
                        const std::scoped_lock hold (lock);
                        underWayHere = { fraction, fraction * clip.seconds() };
                    };

                    // A stopped file was not written, so it is left out of the counts.
                    if (renderInPlace (processor, clip, options.blockSize, showDone, stop).stopped)
                        return;

                    // An interrupted write removes its temporary file and leaves nothing to report.
                    if (const auto error = writeWav (clip, item.output, options.format, stop); error.isNotEmpty())
                    {
                        if (! stop())
                            fail (item.input.getFullPathName() + ": " + error);

                        return;
                    }

                    // The samples are still the rendered floats, as writeWav takes the clip as
                    // const, so peaks beyond full scale can be measured even where an integer
                    // format clipped them in the file.
                    const auto levels = Levels::measure (clip.samples);
                    const auto model = activeModelName (processor, options.model ? options.model->getFileName() : juce::String());

                    if (levels.clippedSamples > 0)
                        reportProblem ("warning: " + item.output.getFullPathName() + " " + describeClipping (levels) + " (model " + model + ")");

                    if (const auto faults = processor.getModels().getFaultCount(); faults > 0)
                        reportProblem ("warning: " + item.output.getFullPathName() + ": " + describeModelFaults (faults));

                    // The clip's seconds move from the worker's slot to the total in one locked
                    // step; otherwise the bar could count them twice or miss them.
                    const std::scoped_lock hold (lock);
                    ++result.rendered;
                    result.audioSeconds += clip.seconds();
                    underWayHere.seconds = 0.0;
                    ++result.filesPerModel[model];

                    if (levels.clippedSamples > 0)
                    {
                        ++result.clippedFiles;
                        result.clippedSamples += levels.clippedSamples;
                        // Keeps the highest peak of the batch: files at 0.5 and 1.2 dB leave 1.2.
                        result.clippedPeakDb = juce::jmax (result.clippedPeakDb, levels.peakDb);
                    }
                }
                catch (const std::bad_alloc&)
                {
                    // This handler must come before the one for std::exception, the base class of
                    // bad_alloc, which would print the bare message without naming the file.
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

            // Reports before taking `lock`, as reportProblem locks the same mutex and would
            // deadlock if called after it; skip keeps the same order.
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
            std::array<FileUnderWay, RenderOptions::largestJobs> underWay;
            std::mutex lock; // guards the result, stderr and the progress bar
            std::mutex settledLock;
            std::map<std::pair<double, int>, ProcessorSupply::Processor> settled; // destroyed with the batch, on the message thread
            BatchResult result;
            ProgressBar progressBar;
        };
    } // namespace

    BatchResult runBatch (const RenderOptions& options, const std::vector<BatchItem>& items)
    {
        // The temporary lives until the end of this statement, by which time run has joined its
        // threads, and the result is returned by value.
        return Batch (options, items).run();
    }
} // namespace vexo::render
