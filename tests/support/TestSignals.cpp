/*
 * Builds repeatable test signals, compares buffers and drives the processor block by block.
 * Constructing the rig prepares the processor; a render prepares it again only when the sidechain
 * bus has to be switched on or off. One processor serves all renders of a rig, so state it keeps
 * can carry over from one render to the next.
 */
#include "TestSignals.h"

#include <cmath>

namespace TS::test
{

// One generator fills the channels one after another, so from channel 1 on the values depend on
// numSamples as well as on the seed.
juce::AudioBuffer<float> makeNoise (int channels, int numSamples, juce::int64 seed, float amplitude)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);

    return b;
}

juce::AudioBuffer<float> makeSine (int channels, int numSamples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> b (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate + 0.25 * ch));

    return b;
}

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    const int channels = juce::jmin (a.getNumChannels(), b.getNumChannels());
    const int n = juce::jmin (a.getNumSamples(), b.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return worst;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

    return true;
}

ProcessorRig::ProcessorRig (double rate, int block) : sampleRate (rate), blockSize (block)
{
    prepare();
}

void ProcessorRig::set (const char* paramId, float value)
{
    auto* param = processor.parameters.getParameter (paramId);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    processor.handleUpdateNowIfNeeded();
}

void ProcessorRig::prepare()
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> ProcessorRig::render (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& side,
                                               int block)
{
    if (block <= 0)
        block = blockSize;

    const bool withSidechain = side.getNumChannels() > 0;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (1) = withSidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();

    // Renders that keep the same layout skip this, so they follow on without another prepareToPlay
    // in between.
    if (layout != processor.getBusesLayout())
    {
        processor.setBusesLayout (layout);
        prepare();
    }

    const int n = main.getNumSamples();
    // Asked of the processor, not taken from withSidechain: if enabling the sidechain was refused,
    // 2 channels are used and side is left out.
    const int channels = processor.getTotalNumInputChannels() > 2 ? 4 : 2;
    juce::AudioBuffer<float> io (channels, block);
    juce::AudioBuffer<float> out (2, n);
    juce::MidiBuffer midi;

    for (int start = 0; start < n; start += block)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const int len = juce::jmin (block, n - start);
        io.setSize (channels, len, false, false, true);
        io.clear();

        for (int ch = 0; ch < 2; ++ch)
        {
            // A mono source feeds both sides, as jmin (1, 0) picks channel 0 again. side must be
            // at least as long as main, because it is read at the same positions.
            io.copyFrom (ch, 0, main, juce::jmin (ch, main.getNumChannels() - 1), start, len);
            if (withSidechain && channels == 4)
                io.copyFrom (2 + ch, 0, side, juce::jmin (ch, side.getNumChannels() - 1), start, len);
        }

        processor.processBlock (io, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, io, ch, 0, len);
    }

    return out;
}

} // namespace TS::test
