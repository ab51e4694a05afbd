#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TS::render
{

/** Band-limited resampling of a whole buffer with a Kaiser-windowed sinc (64 taps per
    output sample, cutoff at the lower of the two Nyquist frequencies). Offline only.
    Output sample i is the input at time i x fromRate / toRate, so the two stay aligned
    at their first sample. */
juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate);

} // namespace TS::render
