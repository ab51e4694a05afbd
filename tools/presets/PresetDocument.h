#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace TS::presets
{

/** One factory preset: a saved-state document of the plug-in (root "Tessaron", its
    "PARAM" children and "StepSequencer"), with a name and a one-line description kept in
    the document's leading comment:
        <!--
          name: Robot Choir
          description: The drums speak through the chords.
        -->  */
struct PresetDocument
{
    juce::String name, description;
    juce::File source;
    std::unique_ptr<juce::XmlElement> state;

    /** The bytes the plug-in hands a host for this state (JUCE's binary XML wrapper). */
    juce::MemoryBlock stateBytes() const;

    /** A file-name and URI friendly form of the name: "robot-choir". */
    juce::String slug() const;
};

/** Reads one preset document; returns an error text, or an empty string on success. */
juce::String readPresetDocument (const juce::File& file, PresetDocument& preset);

/** The text of a preset document: the comment with name and description, then the state. */
juce::String presetDocumentText (const juce::String& name, const juce::String& description, const juce::XmlElement& state);

} // namespace TS::presets
