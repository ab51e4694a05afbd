// What the standalone application's file players cost: the whole processBlock with two
// loaded files blended (state 1) next to the plug-in fed the same kind of audio on its
// buses, in the same modes, and one file alone (state 2) next to a plain copy of a block.
// Compare with: --benchmark_filter=Standalone --benchmark_repetitions=10
//               --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include "BenchSupport.h"
#include "core/ModeTable.h"

#include <memory>

using namespace TS;
using namespace TS::bench;

namespace
{
/** A processor as the standalone wrapper creates it (no input buses), prepared for a stereo
    device, with two 4-second noise files loaded at the device's rate. */
struct StandaloneBench
{
    StandaloneBench()
    {
        const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<TessaronAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;

        processor->setRateAndBufferSizeDetails (kSampleRate, kBlockSize);
        processor->prepareToPlay (kSampleRate, kBlockSize);

        juce::Random random (1234);
        for (int slot = 0; slot < 2; ++slot)
        {
            juce::AudioBuffer<float> file (2, (int) kSampleRate * 4);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < file.getNumSamples(); ++i)
                    file.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f
                                               * (float) std::sin (0.0003 * i * (2 * slot + ch + 1)));
            processor->loadSourceBuffer (slot, file, kSampleRate);
        }

        io.setSize (2, kBlockSize);
    }

    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        processor->handleUpdateNowIfNeeded();
    }

    void processOneBlock()
    {
        processor->processBlock (io, midi);
        benchmark::DoNotOptimize (io.getReadPointer (0));
    }

    std::unique_ptr<TessaronAudioProcessor> processor;
    juce::AudioBuffer<float> io;
    juce::MidiBuffer midi;
};

const char* const kModes[] = { "Ring Modulation (RM)", "Sidechain Duck", "FFT Vocoder" };

void standaloneBlend (benchmark::State& state)
{
    StandaloneBench b;
    b.set ("mode", (float) modeIndexForName (kModes[state.range (0)]));
    b.processor->setStandaloneTransport (1);

    for (auto _ : state)
        b.processOneBlock();

    reportRealTimeFactor (state, kBlockSize, kSampleRate);
    state.SetLabel (kModes[state.range (0)]);
}

void pluginBlend (benchmark::State& state)
{
    ProcessorBench b;
    b.set ({ { "mode", (float) modeIndexForName (kModes[state.range (0)]) } });

    for (auto _ : state)
        b.processOneBlock();

    reportRealTimeFactor (state, b.blockSize, b.sampleRate);
    state.SetLabel (kModes[state.range (0)]);
}

void standaloneSingleFile (benchmark::State& state)
{
    StandaloneBench b;
    b.processor->setStandaloneTransport (2);

    for (auto _ : state)
        b.processOneBlock();

    reportRealTimeFactor (state, kBlockSize, kSampleRate);
}

// The plain reference: copying one stereo block out of a file.
void standalonePlainCopy (benchmark::State& state)
{
    juce::AudioBuffer<float> file (2, (int) kSampleRate * 4), out (2, kBlockSize);
    file.clear();
    int position = 0;

    for (auto _ : state)
    {
        if (position + kBlockSize > file.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, file, ch, position, kBlockSize);
        position += kBlockSize;
        benchmark::DoNotOptimize (out.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportRealTimeFactor (state, kBlockSize, kSampleRate);
}
} // namespace

BENCHMARK (standaloneBlend)->DenseRange (0, 2);
BENCHMARK (pluginBlend)->DenseRange (0, 2)->Name ("standaloneReferencePluginBlend");
BENCHMARK (standaloneSingleFile);
BENCHMARK (standalonePlainCopy);
