#include "ParameterHelp.h"

#include <map>

namespace vexo::render
{
    namespace
    {
        /** The tree's labels are the IDs hosts show, so the units a user types values in are kept
            here; ranges, names and defaults all come from the tree itself. */
        const std::map<juce::String, juce::String> unitsById{
            { "intrimKnob", "dB" },
            { "outtrimKnob", "dB" },
            { "drymixKnob", "%" },
            { "lpKnob", "Hz" },
            { "hpKnob", "Hz" },
            { "distruktSlider", "(0 = lowest reduced rate, 1 = the file's rate)" },
            { "autoGainButton", "(0 off, 1 on)" },
            { "monoButton", "(0 off, 1 on)" },
        };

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
            const auto unit = unitsById.count (ranged->getParameterID()) > 0 ? " " + unitsById.at (ranged->getParameterID()) : juce::String();
            const auto defaultValue = range.convertFrom0to1 (ranged->getDefaultValue());

            text << "    " << ranged->getParameterID().paddedRight (' ', 16) << ranged->getName (32).paddedRight (' ', 12)
                 << plain (range.start) << " to " << plain (range.end) << unit << ", default " << plain (defaultValue) << "\n";
        }

        return text;
    }
} // namespace vexo::render
