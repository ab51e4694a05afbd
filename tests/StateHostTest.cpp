// The state round trip through a real host path: the built VST3 bundle loaded with
// JUCE's VST3 hosting. Parameters are checked through the host's parameter objects;
// the step patterns and the theme (which are not parameters) through the document the
// plug-in writes inside the host's state.

#include "core/ParameterLayout.h"
#include "host_support/HostedVst3.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
class HostedTessaron : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, TS::host::vst3ModulePath());
        if (! types.isEmpty())
            description = std::make_unique<juce::PluginDescription> (*types[0]);
    }

    static void TearDownTestSuite() { description.reset(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        if (description == nullptr)
            return nullptr;

        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay (48000.0, 512);
        return instance;
    }

    /** One block of noise, so the plug-in takes the parameter changes the host queued. */
    static void processBlock (juce::AudioPluginInstance& p)
    {
        juce::AudioBuffer<float> buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
        juce::Random random (3);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    static juce::MemoryBlock hostState (juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    /** The plug-in's own state block inside the host's state. */
    static juce::MemoryBlock componentBlock (const juce::MemoryBlock& hostBytes)
    {
        juce::MemoryBlock inner;
        if (auto outer = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize()))
            if (auto* component = outer->getChildByName ("IComponent"))
                inner.fromBase64Encoding (component->getAllSubText());
        return inner;
    }

    /** The plug-in's document inside the host's state. */
    static std::unique_ptr<juce::XmlElement> document (const juce::MemoryBlock& hostBytes)
    {
        const auto inner = componentBlock (hostBytes);
        return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
    }

    /** A host state whose component part is the given plug-in block. */
    static juce::MemoryBlock hostStateWith (const juce::MemoryBlock& pluginBlock)
    {
        juce::XmlElement outer ("VST3PluginState");
        outer.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (outer, bytes);
        return bytes;
    }

    static juce::MemoryBlock hostStateWith (const juce::XmlElement& doc)
    {
        juce::MemoryBlock pluginBlock;
        juce::AudioProcessor::copyXmlToBinary (doc, pluginBlock);
        return hostStateWith (pluginBlock);
    }

    /** Writes both step patterns and the theme into the hosted plug-in through a state
        that keeps its current parameters. */
    static void setStepsAndTheme (juce::AudioPluginInstance& p, float offset, int theme)
    {
        auto doc = document (hostState (p));
        ASSERT_NE (doc, nullptr);
        auto* steps = doc->getChildByName ("StepSequencer");
        ASSERT_NE (steps, nullptr);
        for (int i = 0; i < 16; ++i)
        {
            steps->setAttribute ("s" + juce::String (i), (double) stepValue (0, i, offset));
            steps->setAttribute ("m1s" + juce::String (i), (double) stepValue (1, i, offset));
        }
        doc->getChildByName ("UIPrefs")->setAttribute ("theme", theme);
        const auto bytes = hostStateWith (*doc);
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    }

    static float stepValue (int modulator, int step, float offset)
    {
        return std::fmod (offset + 0.173f * (float) (step + 16 * modulator), 2.0f) - 1.0f;
    }

    /** The plug-in's parameters as the host sees them (the bypass switch the VST3
        wrapper adds is the host's, not ours). */
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
    {
        juce::Array<juce::AudioProcessorParameter*> params;
        for (auto* param : p.getParameters())
            if (param != p.getBypassParameter())
                params.add (param);
        return params;
    }

    /** The value texts the plug-in gives the host for its current values. */
    static juce::StringArray parameterTexts (juce::AudioPluginInstance& p)
    {
        juce::StringArray texts;
        for (auto* param : ownParameters (p))
            texts.add (param->getText (param->getValue(), 64));
        return texts;
    }

    static void setParameters (juce::AudioPluginInstance& p, float seed)
    {
        int i = 0;
        for (auto* param : ownParameters (p))
            param->setValueNotifyingHost (std::fmod (seed + 0.29f * (float) i++, 1.0f));
        processBlock (p);
        settle (p);
    }

    /** The plug-in's Morph macro rewrites the three levels from its own message thread
        some time after "morph" moves; let it run and let the host hear of the result. */
    static void settle (juce::AudioPluginInstance& p)
    {
        juce::Thread::sleep (150);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        processBlock (p);
    }

    /** "id" -> "value" of the document's parameter children. */
    static std::map<juce::String, juce::String> parameterValues (const juce::XmlElement& doc)
    {
        std::map<juce::String, juce::String> values;
        for (auto* child : doc.getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
        return values;
    }

    inline static std::unique_ptr<juce::PluginDescription> description;
};
} // namespace

TEST_F (HostedTessaron, SaveChangeEverythingRestore)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (ownParameters (*plugin).size(), TS::kNumParameters);

    setParameters (*plugin, 0.11f);
    setStepsAndTheme (*plugin, 0.3f, 1);
    const auto savedValues = parameterTexts (*plugin);
    const auto saved = hostState (*plugin);
    const auto savedDoc = document (saved);
    ASSERT_NE (savedDoc, nullptr);

    // The document carries the patterns and the theme that were written.
    const auto* steps = savedDoc->getChildByName ("StepSequencer");
    ASSERT_NE (steps, nullptr);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ ((float) steps->getDoubleAttribute ("s" + juce::String (i)), stepValue (0, i, 0.3f));
        EXPECT_EQ ((float) steps->getDoubleAttribute ("m1s" + juce::String (i)), stepValue (1, i, 0.3f));
    }
    EXPECT_EQ (savedDoc->getChildByName ("UIPrefs")->getIntAttribute ("theme"), 1);

    // Change everything.
    setParameters (*plugin, 0.62f);
    setStepsAndTheme (*plugin, 1.1f, 0);
    const auto changedValues = parameterTexts (*plugin);
    for (int i = 0; i < savedValues.size(); ++i)
        EXPECT_NE (changedValues[i], savedValues[i]) << TS::kParameterIds[i];
    ASSERT_FALSE (document (hostState (*plugin))->isEquivalentTo (savedDoc.get(), false));

    // Restore: every parameter, both patterns and the theme come back.
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    processBlock (*plugin);
    const auto restoredValues = parameterTexts (*plugin);
    for (int i = 0; i < savedValues.size(); ++i)
        EXPECT_EQ (restoredValues[i], savedValues[i]) << TS::kParameterIds[i];
    EXPECT_TRUE (document (hostState (*plugin))->isEquivalentTo (savedDoc.get(), false));

    // A fresh instance given the saved state saves the same document again.
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    processBlock (*fresh);
    EXPECT_EQ (parameterTexts (*fresh), savedValues);
    const auto freshDoc = document (hostState (*fresh));
    ASSERT_NE (freshDoc, nullptr);
    EXPECT_TRUE (freshDoc->isEquivalentTo (savedDoc.get(), false))
        << freshDoc->toString().toStdString() << "\n---\n" << savedDoc->toString().toStdString();
}

TEST_F (HostedTessaron, BadStatesLeaveThePluginAsItWas)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setParameters (*plugin, 0.47f);
    setStepsAndTheme (*plugin, 0.9f, 1);
    const auto values = parameterTexts (*plugin);
    const auto doc = document (hostState (*plugin));
    ASSERT_NE (doc, nullptr);

    juce::Random random (9);
    juce::MemoryBlock noise (2000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    juce::XmlElement foreign ("SomeOtherPlugin");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", "morph");
    const auto good = componentBlock (hostState (*plugin));

    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "random bytes as the plug-in block", hostStateWith (noise) },
        { "8 bytes", hostStateWith (juce::MemoryBlock (good.getData(), 8)) },
        { "the plug-in block cut in half", hostStateWith (juce::MemoryBlock (good.getData(), good.getSize() / 2)) },
        { "another plug-in's document", hostStateWith (foreign) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plugin->setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        processBlock (*plugin);
        const auto texts = parameterTexts (*plugin);
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ (texts[i], values[i]) << TS::kParameterIds[i];
        EXPECT_TRUE (document (hostState (*plugin))->isEquivalentTo (doc.get(), false));
    }

    // Values that are not numbers never reach a parameter or a step.
    auto poisoned = std::make_unique<juce::XmlElement> (*doc);
    for (auto* child : poisoned->getChildIterator())
        if (child->hasTagName ("PARAM"))
            child->setAttribute ("value", "nan");
    poisoned->getChildByName ("StepSequencer")->setAttribute ("s4", "inf");
    const auto bytes = hostStateWith (*poisoned);
    plugin->setStateInformation (bytes.getData(), (int) bytes.getSize());
    processBlock (*plugin);

    // Each parameter takes its default, as in a fresh instance.
    for (auto* param : ownParameters (*plugin))
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (40);
    auto defaults = load();
    ASSERT_NE (defaults, nullptr);
    const auto after = document (hostState (*plugin));
    EXPECT_EQ (parameterValues (*after), parameterValues (*document (hostState (*defaults))));
    EXPECT_EQ (after->getChildByName ("StepSequencer")->getDoubleAttribute ("s4", -1.0), 0.0);
}
