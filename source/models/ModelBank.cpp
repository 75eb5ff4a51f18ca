#include "ModelBank.h"

#include "BinaryData.h"

#include <cmath>

namespace vexo
{
    namespace
    {
        /** The embedded bytes of a file from resources/; empty when it was not embedded. */
        juce::MemoryBlock embeddedFile (const char* fileName)
        {
            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            {
                if (juce::String (BinaryData::originalFilenames[i]) != fileName)
                    continue;

                int size = 0;
                const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
                return { data, (size_t) size };
            }

            return {};
        }
    } // namespace

    namespace
    {
        /** Every embedded document parsed, once per process: parsing is most of what building a
            processor costs, and a project opens many. Built on the first construction's thread
            (a message thread), never on the audio thread. */
        const std::array<MachineModel, ModelBank::numSlots>& parsedDocuments()
        {
            static const auto parsed = []
            {
                std::array<MachineModel, ModelBank::numSlots> models;

                for (size_t slot = 0; slot < ModelBank::documents.size(); ++slot)
                {
                    const auto document = embeddedFile (ModelBank::documents[slot].fileName);
                    jassert (! document.isEmpty()); // named above but missing from resources/

                    if (! document.isEmpty())
                        models[slot].loadDocument (document);
                }

                return models;
            }();

            return parsed;
        }
    } // namespace

    ModelBank::ModelBank()
    {
        // Each instance holds its own copies: the models carry their recurrent state.
        const auto& parsed = parsedDocuments();

        for (auto& bank : banks)
            for (size_t slot = 0; slot < parsed.size(); ++slot)
                bank[slot] = parsed[slot];
    }

    void ModelBank::useEverywhere (const MachineModel& modelToUse, double modelRate)
    {
        userModelRate = modelRate;

        for (auto& bank : banks)
            for (auto& slot : bank)
                slot = modelToUse;

        for (auto& cycle : silenceCycles)
            cycle.reset();
    }

    int ModelBank::slotFor (double sampleRate) noexcept
    {
        for (size_t slot = 0; slot < documents.size(); ++slot)
            if (sampleRate == documents[slot].sampleRate)
                return (int) slot;

        const auto distance = [sampleRate] (int slot)
        { return std::abs (std::log (sampleRate / documents[(size_t) slot].sampleRate)); };

        auto nearest = 0;

        for (int slot = 1; slot < numS950Slots; ++slot)
            if (distance (slot) < distance (nearest))
                nearest = slot;

        return nearest;
    }

    void ModelBank::selectForPreparation (double sampleRate) noexcept
    {
        activeSlot = slotFor (sampleRate);
        pairUsesDrive = banks[0][(size_t) activeSlot].inputSize >= 2;
        banks[0][(size_t) activeSlot].resetState();
        banks[1][(size_t) activeSlot].resetState();

        for (auto& cycle : silenceCycles)
            cycle.reset();
    }

    void ModelBank::resetActiveState() noexcept
    {
        if (activeSlot >= 0)
            for (auto& bank : banks)
                bank[(size_t) activeSlot].resetState();

        for (auto& cycle : silenceCycles)
            cycle.reset();
    }

    bool ModelBank::continueFrom (const ModelBank& settled) noexcept
    {
        if (activeSlot != settled.activeSlot || userModelRate != settled.userModelRate || pairUsesDrive != settled.pairUsesDrive)
            return false;

        if (activeSlot >= 0)
            for (size_t c = 0; c < banks.size(); ++c)
                banks[c][(size_t) activeSlot] = settled.banks[c][(size_t) activeSlot];

        silenceCycles = settled.silenceCycles;
        faultCount.store (settled.faultCount.load());
        return true;
    }

    MachineModel* ModelBank::active (int channel) noexcept
    {
        return activeSlot < 0 ? nullptr : &banks[(size_t) channel][(size_t) activeSlot];
    }

    const MachineModel& ModelBank::model (int channel, int slot) const noexcept
    {
        return banks[(size_t) channel][(size_t) slot];
    }

    void ModelBank::process (juce::AudioBuffer<float>& buffer, float drive, bool restOnSilence) noexcept
    {
        const auto n = buffer.getNumSamples();
        const auto channels = juce::jmin (2, buffer.getNumChannels());
        auto& left = banks[0][(size_t) activeSlot];
        auto& right = banks[1][(size_t) activeSlot];
        std::array<bool, 2> toCompute{ false, false };

        for (int c = 0; c < channels; ++c)
        {
            auto& model = c == 0 ? left : right;
            auto* samples = buffer.getWritePointer (c);
            auto& cycle = silenceCycles[(size_t) c];
            const auto silent = restOnSilence && isDigitalSilence (samples, n);

            if (! silent)
                cycle.wake (model);

            toCompute[(size_t) c] = ! (silent && cycle.playSilence (model, samples, n, drive));
        }

        // Both entries of a pair hold the same document, so a stereo single-input pair can run in one
        // pass over the shared weights; each channel still gets exactly its own model's numbers.
        if (channels == 2 && ! pairUsesDrive && toCompute[0] && toCompute[1])
        {
            MachineModel::processSamplesPair (left, buffer.getWritePointer (0), right, buffer.getWritePointer (1), n);
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                if (! toCompute[(size_t) c])
                    continue;

                auto& model = c == 0 ? left : right;

                if (pairUsesDrive)
                    model.processSamples (buffer.getWritePointer (c), n, drive);
                else
                    model.processSamples (buffer.getWritePointer (c), n);
            }
        }

        // A model that checked out at load can still run away on material it never met: what it
        // gives beyond the bound never reaches the output, and it starts afresh with the next block.
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            auto faulty = false;

            for (int i = 0; i < n; ++i)
            {
                const auto usable = std::abs (samples[i]) <= MachineModel::largestOutput;
                faulty = faulty || ! usable;
                samples[i] = usable ? samples[i] : 0.0f;
            }

            if (faulty)
            {
                (c == 0 ? left : right).resetState();
                silenceCycles[(size_t) c].reset();
                faultCount.fetch_add (1, std::memory_order_relaxed);
            }
        }
    }
} // namespace vexo
