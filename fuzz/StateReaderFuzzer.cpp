// The saved-state reader on arbitrary bytes: no memory error or undefined behaviour, and whatever
// it accepts writes out to bytes that it reads back as the same bytes.

#include "FuzzCheck.h"

#include "state/ParameterEntries.h"
#include "state/SavedStateReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = vexo::readSavedState (data, size);

    if (! tree.isValid())
        return 0;

    (void) vexo::parameterEntriesAreUsable (tree);

    juce::MemoryOutputStream first;
    tree.writeToStream (first);
    const auto again = vexo::readSavedState (first.getData(), first.getDataSize());
    VEXO_FUZZ_CHECK (again.isValid(), "an accepted tree, written out, is refused");

    juce::MemoryOutputStream second;
    again.writeToStream (second);
    VEXO_FUZZ_CHECK (first.getMemoryBlock() == second.getMemoryBlock(), "an accepted tree does not read back as itself");
    return 0;
}
