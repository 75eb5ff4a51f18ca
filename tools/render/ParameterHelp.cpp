/*
 * Builds the parameter list for the help text by walking the table in host order and setting each
 * entry out in columns: ID, name, then range, unit and default.
 */
#include "ParameterHelp.h"

#include "HelpLayout.h"
#include "state/ParameterTable.h"

namespace vexo::render
{
    namespace
    {
        /** What a plain value of the parameter is in, as a user types it after --set. */
        juce::String unitOf (const vexo::ParameterInfo& entry)
        {
            // Compared by address, so this wording belongs to one table entry, whatever its unit
            // field holds.
            if (&entry == &vexo::parameters::reduction)
                return "(0 = lowest reduced rate, 1 = the file's rate)";

            return entry.isSwitch ? "(0 off, 1 on)" : entry.unit;
        }

        constexpr int idColumn = 4;
        constexpr int nameColumn = idColumn + 16;
        constexpr int rangeColumn = nameColumn + 12;

        juce::String plain (float value)
        {
            // The decimal point stops the first trim, so zeros of the whole number survive:
            // "20.0000" becomes "20." and then "20".
            return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        }
    } // namespace

    juce::String describeParameters()
    {
        juce::String text;

        for (const auto* entry : vexo::parameters::hostOrder)
        {
            const auto unit = unitOf (*entry);

            // Padding stops one short of the next column and a space follows, so a long ID or name
            // still stands apart from the next field.
            const auto line = juce::String::repeatedString (" ", idColumn) + juce::String (entry->id).paddedRight (' ', nameColumn - idColumn - 1) + " " + juce::String (entry->name).paddedRight (' ', rangeColumn - nameColumn - 1) + " " + plain (entry->minimum) + " to " + plain (entry->maximum) + (unit.isEmpty() ? juce::String() : " " + unit) + ", default " + plain (entry->defaultValue);
            text << wrapLine (line, rangeColumn);
        }

        return text;
    }
} // namespace vexo::render
