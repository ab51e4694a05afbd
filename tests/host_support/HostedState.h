#pragma once

// The plug-in's own state document inside the state a VST3 host saves (JUCE's hosting wraps
// the component's bytes as base64 in an "IComponent" element), read and written back as a
// host restoring a project would. Header-only.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace TS::host
{

/** The plug-in's document (its "Tessaron" tree) in the host's current state, or nullptr. */
inline std::unique_ptr<juce::XmlElement> pluginDocument (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostBytes;
    instance.getStateInformation (hostBytes);

    juce::MemoryBlock inner;
    if (auto outer = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize()))
        if (auto* component = outer->getChildByName ("IComponent"))
            inner.fromBase64Encoding (component->getAllSubText());

    return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
}

/** Hands the host a project state whose plug-in part is this document. */
inline void restorePluginDocument (juce::AudioPluginInstance& instance, const juce::XmlElement& document)
{
    juce::MemoryBlock pluginBytes;
    juce::AudioProcessor::copyXmlToBinary (document, pluginBytes);

    juce::XmlElement outer ("VST3PluginState");
    outer.createNewChildElement ("IComponent")->addTextElement (pluginBytes.toBase64Encoding());

    juce::MemoryBlock hostBytes;
    juce::AudioProcessor::copyXmlToBinary (outer, hostBytes);
    instance.setStateInformation (hostBytes.getData(), (int) hostBytes.getSize());
}

} // namespace TS::host
