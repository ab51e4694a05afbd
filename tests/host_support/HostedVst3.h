#pragma once

// Loads the built Tessaron.vst3 bundle the way a JUCE-based host does (format
// manager + VST3PluginFormat) and drives the hosted instance. Header-only so any
// test executable can use it; TESSARON_VST3_BUNDLE is defined for every test target.

#include <juce_audio_processors/juce_audio_processors.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace TS::host
{

/** Absolute path of the built .vst3 bundle directory, with any ".." resolved. */
inline juce::String vst3BundlePath()
{
    const auto normal = std::filesystem::path (TESSARON_VST3_BUNDLE).lexically_normal().string();
    return juce::File (juce::String (normal).trimCharactersAtEnd ("/\\")).getFullPathName();
}

/** What JUCE's VST3 host is given to load: the bundle folder, except on Windows, where
    JUCE 7's host loads the module file itself (Contents/x86_64-win/Tessaron.vst3) and
    not the folder that DAWs take. */
inline juce::String vst3ModulePath()
{
   #if JUCE_WINDOWS
    return juce::File (vst3BundlePath()).getChildFile ("Contents").getChildFile ("x86_64-win")
                                        .getChildFile ("Tessaron.vst3").getFullPathName();
   #else
    return vst3BundlePath();
   #endif
}

/** A hosted plug-in together with the format that created it (the format outlives the instance). */
struct HostedVst3
{
    std::unique_ptr<juce::AudioPluginFormatManager> formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    explicit operator bool() const noexcept { return instance != nullptr; }

    HostedVst3() = default;
    HostedVst3 (HostedVst3&&) = default;

    /** Releases the held instance before its format goes. */
    HostedVst3& operator= (HostedVst3&& other) noexcept
    {
        instance.reset();
        formats = std::move (other.formats);
        description = std::move (other.description);
        instance = std::move (other.instance);
        error = std::move (other.error);
        return *this;
    }
};

/** Scans the bundle and instantiates its first (only) plug-in class. Message thread. */
inline HostedVst3 loadTessaronVst3 (double sampleRate, int blockSize)
{
    HostedVst3 hosted;
    hosted.formats = std::make_unique<juce::AudioPluginFormatManager>();
    hosted.formats->addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat scanner;
    scanner.findAllTypesForFile (types, vst3ModulePath());

    if (types.isEmpty())
    {
        hosted.error = "no plug-in class found in " + vst3ModulePath();
        return hosted;
    }

    hosted.description = *types[0];
    hosted.instance = hosted.formats->createPluginInstance (hosted.description, sampleRate, blockSize, hosted.error);
    return hosted;
}

/** Runs the message loop until the predicate holds or the timeout passes; returns the predicate. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** The hosted parameters in the plug-in's order, without the host bypass that JUCE's VST3 wrapper adds. */
inline juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            result.add (p);

    return result;
}

/** Sets the plug-in's parameter with this index (its own creation order) to a normalised
    value, as a host's automation or UI would. */
inline void setHostedParameter (juce::AudioPluginInstance& instance, int index, float normalised)
{
    auto* p = pluginParameters (instance)[index];
    jassert (p != nullptr);
    p->setValueNotifyingHost (normalised);
}

/** Processes main (Audio 1) and side (Audio 2) through the hosted instance in blocks and
    returns the two output channels. The side signal goes to the sidechain channels when
    the instance has them (4 input channels), else it is ignored. */
inline juce::AudioBuffer<float> renderHosted (juce::AudioProcessor& instance, const juce::AudioBuffer<float>& main,
                                              const juce::AudioBuffer<float>& side, int blockSize)
{
    const int inputs = instance.getTotalNumInputChannels();
    const int channels = juce::jmax (inputs, instance.getTotalNumOutputChannels());
    const int n = main.getNumSamples();
    const int mainChannels = instance.getChannelCountOfBus (true, 0);

    juce::AudioBuffer<float> io (channels, blockSize);
    juce::AudioBuffer<float> out (2, n);
    juce::MidiBuffer midi;

    for (int start = 0; start < n; start += blockSize)
    {
        const int len = juce::jmin (blockSize, n - start);
        io.setSize (channels, len, false, false, true);
        io.clear();

        for (int ch = 0; ch < mainChannels; ++ch)
            io.copyFrom (ch, 0, main, juce::jmin (ch, main.getNumChannels() - 1), start, len);

        for (int ch = mainChannels; ch < inputs && side.getNumChannels() > 0; ++ch)
            io.copyFrom (ch, 0, side, juce::jmin (ch - mainChannels, side.getNumChannels() - 1), start, len);

        instance.processBlock (io, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, io, ch, 0, len);
    }

    return out;
}

} // namespace TS::host
