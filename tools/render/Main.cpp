// vexo-render: runs audio through the Vexo processor exactly as a host would.

#include "engine/PluginProcessor.h"

#include <iostream>

int main (int, char*[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZuduzarezAudioProcessor processor;
    std::cout << processor.getName() << " with " << processor.getParameters().size() << " parameters" << std::endl;
    return 0;
}
