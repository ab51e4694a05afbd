#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace TS::render
{

/** The two demo loops, synthesised here (no recorded material): four bars of 4/4 at
    120 BPM each, stereo, at the given rate. */
juce::AudioBuffer<float> makeDrumLoop (double sampleRate);
juce::AudioBuffer<float> makeChordLoop (double sampleRate);

/** File names of the demo loops in the sample folder. */
inline const char* const kDrumLoopName = "Full_Drums_120.wav";
inline const char* const kChordLoopName = "Chord Sequence C Minor_120.wav";

/** Writes both loops as 24-bit WAV files at 48 kHz into the folder (created if needed).
    Returns an error text, or an empty string on success. */
juce::String writeDemoLoops (const juce::File& folder);

} // namespace TS::render
