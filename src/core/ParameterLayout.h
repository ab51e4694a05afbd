#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TS
{

/** Number of host parameters, in creation (= host index) order. */
constexpr int kNumParameters = 75;

/** Parameter identifiers in creation order. */
extern const char* const kParameterIds[kNumParameters];

/** Builds the 75 parameters for the processor's AudioProcessorValueTreeState. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Bars per choice index of "seqBars"/"seqBars2"; an index outside 0..8 counts as 1 bar. */
int barsForIndex (int index) noexcept;

} // namespace TS
