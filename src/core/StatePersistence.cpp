// Saving and restoring the processor's state: the parameter tree plus the two step
// patterns ("StepSequencer") and the colour theme ("UIPrefs"), as XML in JUCE's binary
// wrapper.

#include "PluginProcessor.h"
#include "ParameterLayout.h"

#include <cmath>
#include <limits>
#include <vector>

namespace TS
{

namespace
{
const juce::Identifier stepsType ("StepSequencer");
const juce::Identifier prefsType ("UIPrefs");
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier themeProperty ("theme");

// A stored step value: any number the document holds, but a value that is not a
// finite number ("nan", "inf", one beyond the float range) reads as 0, so a damaged
// project cannot silence the modulated output.
float readStep (const juce::ValueTree& steps, const juce::String& name)
{
    const double v = steps.getProperty (name, 0.0);
    const auto f = (float) v;
    return std::isfinite (f) ? f : 0.0f;
}

// The theme attribute read as an integer the way JUCE reads one (leading blanks, an
// optional minus sign, then digits), but saturating instead of overflowing.
int readThemeIndex (const juce::ValueTree& prefs)
{
    const auto text = prefs.getProperty (themeProperty, 0).toString().trimStart();
    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    juce::int64 value = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = std::min<juce::int64> (value * 10 + (c - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

// A "value" that is not a finite number would pass straight through JUCE's range
// conversion into the parameter (NaN survives clamping). Such a parameter takes its
// default instead.
void replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (! child.hasType (paramType) || ! child.hasProperty (valueProperty))
            continue;

        const double v = child.getProperty (valueProperty);
        if (std::isfinite ((float) v))
            continue;

        if (auto* param = parameters.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, param->convertFrom0to1 (param->getDefaultValue()), nullptr);
        else
            child.removeProperty (valueProperty, nullptr);
    }
}

// The parameter children in creation order (the value tree keeps them in its own
// order), followed by anything else the tree holds.
// A parameter whose value never changed since a restore may lack its "value" in
// the tree; it is written from the parameter itself.
juce::ValueTree inCreationOrder (const juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree ordered (state.getType());
    ordered.copyPropertiesFrom (state, nullptr);
    std::vector<bool> taken ((size_t) state.getNumChildren(), false);

    for (const char* id : kParameterIds)
    {
        for (int i = 0; i < state.getNumChildren(); ++i)
        {
            const auto child = state.getChild (i);
            if (! taken[(size_t) i] && child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
            {
                auto copy = child.createCopy();
                if (! copy.hasProperty (valueProperty))
                    copy.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
                ordered.appendChild (copy, nullptr);
                taken[(size_t) i] = true;
                break;
            }
        }
    }

    for (int i = 0; i < state.getNumChildren(); ++i)
        if (! taken[(size_t) i])
            ordered.appendChild (state.getChild (i).createCopy(), nullptr);

    return ordered;
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (type))
            tree.removeChild (i, nullptr);
}
} // namespace

void TessaronAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (wrapperType == wrapperType_Standalone)
        return;

    auto state = inCreationOrder (parameters.copyState(), parameters);

    juce::ValueTree steps (stepsType);
    for (int i = 0; i < 16; ++i)
        steps.setProperty ("s" + juce::String (i), (double) getStepValue (0, i), nullptr);
    for (int i = 0; i < 16; ++i)
        steps.setProperty ("m1s" + juce::String (i), (double) getStepValue (1, i), nullptr);
    state.appendChild (steps, nullptr);

    juce::ValueTree prefs (prefsType);
    prefs.setProperty (themeProperty, themeIndex.load(), nullptr);
    state.appendChild (prefs, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessaronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (wrapperType == wrapperType_Standalone || data == nullptr)
        return;

    // A header that claims more text than the block carries belongs to a block that was
    // cut short: nothing of it is trusted.
    if (sizeInBytes > 8
        && juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)) > (juce::uint32) (sizeInBytes - 8))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // A document of another plug-in (or any other root) is not ours to load.
    if (! xml->hasTagName (parameters.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    if (auto steps = tree.getChildWithName (stepsType); steps.isValid())
    {
        for (int i = 0; i < 16; ++i)
            setStepValue (0, i, readStep (steps, "s" + juce::String (i)));
        for (int i = 0; i < 16; ++i)
            setStepValue (1, i, readStep (steps, "m1s" + juce::String (i)));
    }

    if (auto prefs = tree.getChildWithName (prefsType); prefs.isValid())
        themeIndex.store (readThemeIndex (prefs));

    // Every copy goes: a second "StepSequencer" left among the parameters would be
    // saved again in front of the current one and win the next restore.
    removeChildrenOfType (tree, stepsType);
    removeChildrenOfType (tree, prefsType);

    for (auto child : tree)
    {
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == "warmth")
        {
            child.setProperty (idProperty, "heat", nullptr);
            break;
        }
    }

    replaceNonFiniteValues (tree, parameters);

    restoringState.exchange (true);
    parameters.replaceState (tree);
    cancelPendingUpdate();
    restoringState.store (false);

    if (onStateRestored)
        onStateRestored();
}

} // namespace TS
