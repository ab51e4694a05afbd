#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace TS::test
{

/** Writes a WAV file (32-bit float, or 16/24-bit PCM), replacing any file there. */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& b, double rate, int bits = 32);

/** Reads a WAV file; an empty buffer when it cannot. rate and bits are filled when given. */
juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr, int* bits = nullptr);

/** Exit code and merged stdout/stderr of one run of tessaron-render. */
struct RenderResult
{
    int exitCode;
    juce::String output;
};

/** Runs tessaron-render with these arguments and waits for it (at most a minute). */
RenderResult runRenderer (const juce::StringArray& args);

/** The renderer's own output lines (a Debug build of JUCE also prints its version banner). */
juce::StringArray messageLines (const juce::String& output);

} // namespace TS::test
