#include "Hail.h"

#include <algorithm>

namespace TS
{

void Hail::prepare (int, int, double) {}

void Hail::process (const juce::dsp::AudioBlock<const float>&, const juce::dsp::AudioBlock<const float>&, juce::dsp::AudioBlock<float>& out, int numSamples, double, const HailSettings&) noexcept
{
    for (size_t ch = 0; ch < out.getNumChannels(); ++ch)
        std::fill (out.getChannelPointer (ch), out.getChannelPointer (ch) + numSamples, 0.0f);
}

} // namespace TS
