#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace TS::render
{

/** A decoded audio file: samples (1 or more channels) and their rate. */
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int replacedSamples = 0;   // NaN or infinite samples in the file, read as 0
};

/** Reads any format JUCE's basic formats read; NaN and infinite samples (a float file can
    hold them) are read as 0 and counted. Returns an error text (empty on success). */
juce::String readAudioFile (const juce::File& file, AudioFile& result);

/** Writes a WAV file (bits 16 or 24: PCM, 32: float) through a temporary file beside the
    target, renamed into place only when complete. Returns an error text (empty on success). */
juce::String writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits);

} // namespace TS::render
