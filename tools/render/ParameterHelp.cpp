#include "ParameterHelp.h"

#include "engine/ParameterTable.h"

namespace vexo::render
{
    namespace
    {
        /** What a plain value of the parameter is in, as a user types it after --set. */
        juce::String unitOf (const juce::String& id)
        {
            if (id == vexo::parameters::reduction.id)
                return "(0 = lowest reduced rate, 1 = the file's rate)";

            for (const auto* entry : vexo::parameters::hostOrder)
                if (id == entry->id)
                    return entry->isSwitch ? "(0 off, 1 on)" : entry->unit;

            return {};
        }

        juce::String plain (float value)
        {
            return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        }
    } // namespace

    juce::String describeParameters (const ZuduzarezAudioProcessor& processor)
    {
        juce::String text;

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            const auto& range = ranged->getNormalisableRange();
            const auto unit = unitOf (ranged->getParameterID());
            const auto defaultValue = range.convertFrom0to1 (ranged->getDefaultValue());

            text << "    " << ranged->getParameterID().paddedRight (' ', 16) << ranged->getName (32).paddedRight (' ', 12)
                 << plain (range.start) << " to " << plain (range.end) << (unit.isEmpty() ? juce::String() : " " + unit) << ", default " << plain (defaultValue) << "\n";
        }

        return text;
    }
} // namespace vexo::render
