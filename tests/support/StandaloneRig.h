#pragma once

// The processor as the standalone application's wrapper creates it (no input buses,
// wrapperType_Standalone), driven block by block like an audio device would.

#include "core/PluginProcessor.h"

#include <memory>

namespace TS::test
{

/** Creates the processor the way the standalone wrapper does: the wrapper type is
    announced before construction and reset afterwards. */
inline std::unique_ptr<TessaronAudioProcessor> makeStandaloneProcessor()
{
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<TessaronAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    return processor;
}

/** A standalone processor prepared for a stereo device. */
struct StandaloneRig
{
    explicit StandaloneRig (double rate = 48000.0, int block = 512)
        : processor (makeStandaloneProcessor()), sampleRate (rate), blockSize (block)
    {
        // Sized through setSize, whose size rule later shorter-then-longer blocks reuse
        // (the sized constructor reserves a few bytes less).
        io.setSize (2, block);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    /** Sets a parameter in its own units and runs the Morph macro's update at once. */
    void set (const char* paramId, float value)
    {
        auto* param = processor->parameters.getParameter (paramId);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        processor->handleUpdateNowIfNeeded();
    }

    /** One device block of numSamples (default: the prepared size); returns the
        output, which stays valid until the next call. No allocation once prepared. */
    const juce::AudioBuffer<float>& block (int numSamples = -1)
    {
        io.setSize (2, numSamples < 0 ? blockSize : numSamples, false, false, true);
        // A device hands over whatever its buffer held; the player must overwrite it.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (io.getWritePointer (ch), 0.25f, io.getNumSamples());
        processor->processBlock (io, midi);
        return io;
    }

    std::unique_ptr<TessaronAudioProcessor> processor;
    double sampleRate;
    int blockSize;
    juce::AudioBuffer<float> io;
    juce::MidiBuffer midi;
};

} // namespace TS::test
