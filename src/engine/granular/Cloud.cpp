#include "Cloud.h"

#include <algorithm>

namespace TS
{

void Cloud::prepare (int, int, double) {}

void Cloud::process (const juce::dsp::AudioBlock<const float>&, const juce::dsp::AudioBlock<const float>&, juce::dsp::AudioBlock<float>& out, int numSamples, double, const CloudSettings&) noexcept
{
    for (size_t ch = 0; ch < out.getNumChannels(); ++ch)
        std::fill (out.getChannelPointer (ch), out.getChannelPointer (ch) + numSamples, 0.0f);
}

} // namespace TS
