#include "HelpLayout.h"

namespace vexo::render
{
    juce::String wrapLine (const juce::String& line, int indent)
    {
        juce::String text;
        auto rest = line;

        while (rest.length() > helpWidth)
        {
            // Past the indent, so every line takes at least one word and the columns before the
            // indent (an option's name, its padding) stay together.
            auto cut = rest.substring (0, helpWidth + 1).lastIndexOfChar (' ');

            if (cut <= indent)
                cut = rest.indexOf (indent + 1, " ");

            if (cut < 0)
                break;

            text << rest.substring (0, cut).trimEnd() << "\n";
            rest = juce::String::repeatedString (" ", indent) + rest.substring (cut).trimStart();
        }

        return text + rest + "\n";
    }
} // namespace vexo::render
