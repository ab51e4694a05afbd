#pragma once

#include "PresetDocument.h"

#include <vector>

namespace TS::presets
{

/** Reads every *.xml preset document in the folder, in mode-table order (then by name).
    Returns an error text, or an empty string. */
juce::String readPresetFolder (const juce::File& folder, std::vector<PresetDocument>& presets);

/** Checks a preset document against a fresh processor: it restores, carries every
    parameter once with a value the parameter holds exactly, both step patterns in -1..1,
    and no theme. Returns an error text, or an empty string. */
juce::String checkPreset (const PresetDocument& preset);

/** Writes the state files, VST3 presets and LV2 preset bundle of all documents in
    sourceFolder into outFolder (see tessaron-presets --build). The VST3 bundle supplies the
    class ID the preset files name. Returns an error text, or an empty string. */
juce::String buildPresets (const juce::File& sourceFolder, const juce::File& vst3Bundle, const juce::File& outFolder);

/** The LV2 URI of a preset. */
juce::String lv2PresetUri (const PresetDocument& preset);

} // namespace TS::presets
