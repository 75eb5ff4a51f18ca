#include "ParameterHelp.h"

#include "state/ParameterTable.h"

namespace vexo::render
{
    namespace
    {
        /** What a plain value of the parameter is in, as a user types it after --set. */
        juce::String unitOf (const vexo::ParameterInfo& entry)
        {
            if (&entry == &vexo::parameters::reduction)
                return "(0 = lowest reduced rate, 1 = the file's rate)";

            return entry.isSwitch ? "(0 off, 1 on)" : entry.unit;
        }

        juce::String plain (float value)
        {
            return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        }
    } // namespace

    juce::String describeParameters()
    {
        juce::String text;

        for (const auto* entry : vexo::parameters::hostOrder)
        {
            const auto unit = unitOf (*entry);

            text << "    " << juce::String (entry->id).paddedRight (' ', 16) << juce::String (entry->name).paddedRight (' ', 12)
                 << plain (entry->minimum) << " to " << plain (entry->maximum) << (unit.isEmpty() ? juce::String() : " " + unit) << ", default " << plain (entry->defaultValue) << "\n";
        }

        return text;
    }
} // namespace vexo::render
