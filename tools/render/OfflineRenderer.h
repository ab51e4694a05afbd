#pragma once

#include "core/PluginProcessor.h"

namespace TS::render
{

/** Runs the real processor offline as a DAW bounce does: Audio 1 on "Input", Audio 2 on
    "Sidechain", host-sized blocks, the reported latency compensated (inputs extended by
    it and the first latency samples dropped), so the output lines up with the inputs.
    A play head plays from the start of bar 1 at a fixed tempo and time signature, so the
    step modulators run; each block sees the position of the input audio it receives. */
class OfflineRenderer
{
public:
    OfflineRenderer();

    /** Tempo in beats per minute (> 0) and time signature of the play head. */
    void setTransport (double bpm, int numerator, int denominator);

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
    /** A transport that plays from position 0 and is moved by the renderer. */
    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;

        double bpm = 120.0, sampleRate = 48000.0;
        int numerator = 4, denominator = 4;
        juce::int64 samplePosition = 0;
    };

    void prepare (double sampleRate, int blockSize);

    Transport transport;
    TessaronAudioProcessor processor;
    int latency = 0;
};

} // namespace TS::render
