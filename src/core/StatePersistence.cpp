// Saving and restoring the processor's state: the parameter tree plus the two step
// patterns ("StepSequencer") and the colour theme ("UIPrefs"), as XML in JUCE's binary
// wrapper.

#include "PluginProcessor.h"

namespace TS
{

void TessaronAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (wrapperType == wrapperType_Standalone)
        return;

    auto state = parameters.copyState();

    juce::ValueTree steps ("StepSequencer");
    for (int i = 0; i < 16; ++i)
        steps.setProperty ("s" + juce::String (i), (double) getStepValue (0, i), nullptr);
    for (int i = 0; i < 16; ++i)
        steps.setProperty ("m1s" + juce::String (i), (double) getStepValue (1, i), nullptr);
    state.appendChild (steps, nullptr);

    juce::ValueTree prefs ("UIPrefs");
    prefs.setProperty ("theme", themeIndex.load(), nullptr);
    state.appendChild (prefs, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessaronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (wrapperType == wrapperType_Standalone)
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    if (auto steps = tree.getChildWithName ("StepSequencer"); steps.isValid())
    {
        for (int i = 0; i < 16; ++i)
            setStepValue (0, i, (float) (double) steps.getProperty ("s" + juce::String (i), 0.0));
        for (int i = 0; i < 16; ++i)
            setStepValue (1, i, (float) (double) steps.getProperty ("m1s" + juce::String (i), 0.0));
    }

    if (auto prefs = tree.getChildWithName ("UIPrefs"); prefs.isValid())
        themeIndex.store ((int) prefs.getProperty ("theme", 0));

    tree.removeChild (tree.getChildWithName ("StepSequencer"), nullptr);
    tree.removeChild (tree.getChildWithName ("UIPrefs"), nullptr);

    for (auto child : tree)
    {
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == "warmth")
        {
            child.setProperty ("id", "heat", nullptr);
            break;
        }
    }

    restoringState.exchange (true);
    parameters.replaceState (tree);
    cancelPendingUpdate();
    restoringState.store (false);

    if (onStateRestored)
        onStateRestored();
}

} // namespace TS
