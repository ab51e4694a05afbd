#pragma once

#include <juce_core/juce_core.h>

namespace TS::test
{

/** Creates a folder and its missing parents, tolerating other test processes creating
    the same parents at the same moment. CTest runs test processes in parallel, and on a
    fresh build tree several of them create the shared temporary folder at once:
    juce::File::createDirectory gives up when a parent it is making appears meanwhile
    (mkdir reports that it exists), leaving the deeper levels uncreated. Trying again
    from the now existing parent finishes the job. */
inline void createFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 8 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();
}

} // namespace TS::test
