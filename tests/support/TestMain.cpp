#include "XDisplayAtoms.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

// Tests run on the JUCE message thread, as a host's UI thread would.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    TS::test::createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
