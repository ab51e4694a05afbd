#pragma once

#include "core/PluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace TS::test
{

/** Uniform noise in [-amplitude, amplitude), reproducible from the seed. */
juce::AudioBuffer<float> makeNoise (int channels, int numSamples, juce::int64 seed, float amplitude = 0.5f);

/** A sine on every channel (channel c shifted by c x 0.25 rad so channels differ). */
juce::AudioBuffer<float> makeSine (int channels, int numSamples, double frequency, double sampleRate,
                                   float amplitude = 0.5f);

/** Largest absolute difference between two buffers over their common extent. */
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** True when every sample is finite. */
bool allFinite (const juce::AudioBuffer<float>& b);

/** The processor driven directly, as a host would: stereo "Input" and "Sidechain"
    in one buffer, processed in place in host-sized blocks. */
struct ProcessorRig
{
    explicit ProcessorRig (double sampleRate = 48000.0, int blockSize = 512);

    /** Sets a parameter in its own units (choice index for choices) and runs the
        Morph macro's pending update at once. */
    void set (const char* paramId, float value);

    /** Re-runs prepareToPlay at the rig's rate and block size. */
    void prepare();

    /** Processes main (Audio 1) and side (Audio 2) and returns the output. A side
        buffer with 0 channels disables the sidechain bus for the render. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& side,
                                     int blockSize = -1);

    TessaronAudioProcessor processor;
    double sampleRate;
    int blockSize;
};

} // namespace TS::test
