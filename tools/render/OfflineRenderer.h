#pragma once

#include "core/PluginProcessor.h"

namespace TS::render
{

/** Runs the real processor offline as a DAW bounce does: Audio 1 on "Input", Audio 2 on
    "Sidechain", host-sized blocks, the reported latency compensated (inputs extended by
    it and the first latency samples dropped), so the output lines up with the inputs. */
class OfflineRenderer
{
public:
    OfflineRenderer();

    /** Sets a parameter in its own units (choice index for choices), then lets the Morph
        macro's pending update run at once, so later settings override it. */
    void setParameter (const juce::String& paramId, float value);

    /** Renders audio1 and audio2 (same rate; the shorter one padded with silence) in blocks
        of blockSize. Stereo output as long as the longer input. progress (0..1) is called
        from the rendering thread now and then, may be empty. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& audio1, const juce::AudioBuffer<float>& audio2,
                                     double sampleRate, int blockSize, const std::function<void (double)>& progress);

    /** Latency compensated by the last render, in samples. */
    int getCompensatedLatency() const noexcept { return latency; }

    TessaronAudioProcessor& getProcessor() noexcept { return processor; }

private:
    void prepare (double sampleRate, int blockSize);

    TessaronAudioProcessor processor;
    int latency = 0;
};

} // namespace TS::render
