#pragma once

#include <juce_core/juce_core.h>

namespace TS::presets
{

/** A VST3 preset file (.vstpreset): the 48-byte header ("VST3", version 1, the processor's
    class ID as 32 ASCII characters, the offset of the chunk list), a "Comp" chunk holding
    the component state, an "Info" chunk with the preset's meta information, and the
    chunk list. classId is the 32-character text form. */
juce::MemoryBlock makeVst3PresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                      const juce::String& presetName);

/** The class ID stored in a .vstpreset, or an empty string when the data is none. */
juce::String vst3PresetClassId (const juce::MemoryBlock& presetFile);

} // namespace TS::presets
