// The built Tessaron.lv2 bundle in real LV2 tooling: lv2info (lilv-utils) lists it,
// and a lilv-based host instantiates it, runs it and gets the same output as the
// VST3 bundle hosted through JUCE.

#include "Lv2TestHost.h"
#include "host_support/HostedVst3.h"
#include "support/TestSignals.h"
#include "core/ModeTable.h"
#include "core/PluginProcessor.h"
#include "support/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

using namespace TS;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
const std::string kUri = TESSARON_LV2_URI;

std::string bundleDirectory()
{
    auto dir = std::filesystem::path (TESSARON_LV2_BUNDLE).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

struct Lv2Fixture : public ::testing::Test
{
    void SetUp() override
    {
        host = std::make_unique<lv2host::Host> (bundleDirectory());
        std::string error;
        ASSERT_TRUE (host->load (kUri, kRate, kBlock, error)) << error;
    }

    std::unique_ptr<lv2host::Host> host;
};

/** The bundles as installed by scripts/install.sh into a scratch home: the plug-in's
    (~/.lv2/Tessaron.lv2) loaded, and the preset bundle (~/.lv2/Tessaron-Presets.lv2). */
struct Lv2Installed : public ::testing::Test
{
    void SetUp() override
    {
        juce::String installError;
        home = test::installedHome (installError);
        ASSERT_TRUE (home.isDirectory()) << installError;
        host = std::make_unique<lv2host::Host> (pluginBundle());
        host->addBundle (presetBundle());
        std::string error;
        ASSERT_TRUE (host->load (kUri, kRate, kBlock, error)) << error;
    }

    std::string pluginBundle() const { return home.getChildFile (".lv2/Tessaron.lv2").getFullPathName().toStdString(); }
    std::string presetBundle() const { return home.getChildFile (".lv2/Tessaron-Presets.lv2").getFullPathName().toStdString(); }

    juce::File home;
    std::unique_ptr<lv2host::Host> host;
};
} // namespace

TEST (Lv2Bundle, Lv2infoListsThePluginAndItsPorts)
{
    const auto parent = std::filesystem::path (bundleDirectory()).parent_path().string();

    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "env", "LV2_PATH=" + juce::String (parent), TESSARON_LV2INFO, kUri }))
        << "could not run " << TESSARON_LV2INFO << " (Debian package lilv-utils)";

    const auto text = lv2info.readAllProcessOutput();
    ASSERT_TRUE (lv2info.waitForProcessToFinish (30000));
    ASSERT_EQ (lv2info.getExitCode(), 0u) << text;

    // The first "Name:" and "Author:" lines belong to the plug-in, the later ones to its ports.
    const auto field = [&] (const char* key)
    {
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.trim().startsWith (juce::String (key) + ":"))
                return line.trim().fromFirstOccurrenceOf (":", false, false).trim();
        return juce::String();
    };

    EXPECT_EQ (field ("Name"), "Tessaron");
    EXPECT_EQ (field ("Author"), "Quillfen");
    EXPECT_TRUE (field ("Has latency").startsWith ("yes")) << text;

    for (const char* expected : { "urid#map", "options#options", "buf-size#boundedBlockLength",
                                  "Audio In 1", "Audio In 2", "Audio In 3", "Audio In 4",
                                  "Audio Out 1", "Audio Out 2",
                                  "latency", "enabled", "freeWheeling" })
        EXPECT_TRUE (text.contains (expected)) << "missing \"" << expected << "\" in:\n" << text;

    EXPECT_FALSE (text.contains ("Audio In 5"));
    EXPECT_FALSE (text.contains ("Audio Out 3"));
    EXPECT_TRUE (text.contains (kUri + ":input_group_2")) << "the sidechain ports form their own group";
}

TEST_F (Lv2Fixture, PortsFormInputSidechainAndOutputGroups)
{
    EXPECT_EQ (host->numMainInputs(), 2);
    EXPECT_EQ (host->numSideInputs(), 2);
    EXPECT_EQ (host->numOutputs(), 2);

    std::map<std::string, lv2host::PortInfo> bySymbol;
    for (const auto& p : host->ports())
        bySymbol[p.symbol] = p;

    ASSERT_EQ (host->ports().size(), 11u);

    const struct { const char* symbol; lv2host::PortKind kind; bool input; const char* group; } expected[] = {
        { "audio_in_1", lv2host::PortKind::audio, true, "Input" },
        { "audio_in_2", lv2host::PortKind::audio, true, "Input" },
        { "audio_in_3", lv2host::PortKind::audio, true, "Sidechain" },
        { "audio_in_4", lv2host::PortKind::audio, true, "Sidechain" },
        { "audio_out_1", lv2host::PortKind::audio, false, "Output" },
        { "audio_out_2", lv2host::PortKind::audio, false, "Output" },
        { "in", lv2host::PortKind::atom, true, "" },
        { "out", lv2host::PortKind::atom, false, "" },
        { "latency", lv2host::PortKind::control, false, "" },
        { "freeWheeling", lv2host::PortKind::control, true, "" },
        { "enabled", lv2host::PortKind::control, true, "" },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.symbol);
        ASSERT_EQ (bySymbol.count (e.symbol), 1u);
        const auto& p = bySymbol[e.symbol];
        EXPECT_EQ (p.kind, e.kind);
        EXPECT_EQ (p.isInput, e.input);
        EXPECT_EQ (p.group, e.group);
    }

    EXPECT_EQ (bySymbol["enabled"].defaultValue, 1.0f);
    EXPECT_EQ (bySymbol["freeWheeling"].defaultValue, 0.0f);
}

TEST_F (Lv2Fixture, ParametersMatchTheProcessorLayout)
{
    TessaronAudioProcessor own;
    ASSERT_EQ (host->parameters().size(), 75u);

    std::map<std::string, lv2host::ParameterInfo> byUri;
    for (const auto& p : host->parameters())
        byUri[p.uri] = p;

    for (auto* param : own.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (r, nullptr);
        SCOPED_TRACE (r->paramID);

        const auto uri = kUri + ":" + r->paramID.toStdString();
        ASSERT_EQ (byUri.count (uri), 1u);
        const auto& p = byUri[uri];

        EXPECT_EQ (p.label, r->getName (64).toStdString());
        EXPECT_FLOAT_EQ (p.minimum, r->getNormalisableRange().start);
        EXPECT_FLOAT_EQ (p.maximum, r->getNormalisableRange().end);
        // The description writes six significant digits.
        const float def = r->convertFrom0to1 (r->getDefaultValue());
        EXPECT_NEAR (p.defaultValue, def, 1.0e-5f * std::max (1.0f, std::abs (def)));
    }
}

//==============================================================================
namespace
{
struct CompareCase
{
    const char* mode;
    std::map<std::string, float> settings;
};

/** Runs the LV2 instance over the whole signal in host blocks; parameters go with the first block. */
juce::AudioBuffer<float> renderLv2 (lv2host::Host& host, const juce::AudioBuffer<float>& main,
                                    const juce::AudioBuffer<float>& side, int blockSize)
{
    const int n = main.getNumSamples();
    juce::AudioBuffer<float> out (2, n);
    out.clear();

    for (int start = 0; start < n; start += blockSize)
    {
        const int len = juce::jmin (blockSize, n - start);
        const float* m[] = { main.getReadPointer (0, start), main.getReadPointer (1, start) };
        const float* s[] = { side.getReadPointer (0, start), side.getReadPointer (1, start) };
        float* o[] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        host.run (m, s, o, (uint32_t) len);
    }

    return out;
}
} // namespace

TEST_F (Lv2Fixture, OutputMatchesTheVst3)
{
    const CompareCase cases[] = {
        { "Ring Modulation (RM)", {} },
        { "Add", {} },
        { "XOR", { { "mathTame", 30 }, { "mathTilt", 20 } } },
        { "Subtract", { { "mathBalance", 35 }, { "heat", 80 }, { "fxLowCut", 90 } } },
        { "Sidechain Duck", {} },
        { "Frequency Modulation (FM)", {} },
    };

    const int n = 8192;
    auto main = test::makeNoise (2, n, 42, 0.5f);
    const auto tone = test::makeSine (2, n, 220.0, kRate, 0.3f);
    for (int ch = 0; ch < 2; ++ch)
        main.addFrom (ch, 0, tone, ch, 0, n);
    const auto side = test::makeSine (2, n, 97.0, kRate, 0.6f);

    TessaronAudioProcessor own;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const int mode = modeIndexForName (c.mode);
        ASSERT_GE (mode, 0);

        std::map<std::string, float> values (c.settings);
        values["mode"] = (float) mode;

        // VST3: the same values through the hosted parameters (normalised by our own layout).
        auto vst3 = host::loadTessaronVst3 (kRate, kBlock);
        ASSERT_TRUE (vst3) << vst3.error;
        auto& plugin = *vst3.instance;
        plugin.releaseResources();
        ASSERT_TRUE (plugin.enableAllBuses());
        plugin.prepareToPlay (kRate, kBlock);
        ASSERT_EQ (plugin.getTotalNumInputChannels(), 4);

        for (const auto& [id, v] : values)
        {
            auto* p = own.parameters.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            host::setHostedParameter (plugin, p->getParameterIndex(), p->convertTo0to1 (v));
        }

        // LV2: a fresh instance, the values as patch:Set messages in plain units.
        host = std::make_unique<lv2host::Host> (bundleDirectory());
        std::string error;
        ASSERT_TRUE (host->load (kUri, kRate, kBlock, error)) << error;

        for (const auto& [id, v] : values)
        {
            const auto uri = kUri + ":" + id;
            ASSERT_FALSE (host->parameterUri (own.parameters.getParameter (id)->getName (64).toStdString()).empty()) << id;
            host->setParameter (uri, v);
        }

        const auto fromVst3 = host::renderHosted (plugin, main, side, kBlock);
        const auto fromLv2 = renderLv2 (*host, main, side, kBlock);

        ASSERT_TRUE (test::allFinite (fromLv2));
        EXPECT_LT (test::maxAbsDifference (fromLv2, fromVst3), 1.0e-6f);
        EXPECT_GT (fromLv2.getMagnitude (0, n), 0.01f) << "the mode produces signal";

        // Both formats report the same delay for the mode.
        host::pumpMessagesUntil ([&] { return plugin.getLatencySamples() == (int) host->latency(); }, 2000);
        EXPECT_EQ ((int) host->latency(), plugin.getLatencySamples());
    }
}

TEST_F (Lv2Fixture, BadInputLeavesEveryModeFinite)
{
    const int n = (int) kRate + 4 * kBlock;
    auto main = test::makeNoise (2, n, 7, 0.5f);
    auto side = test::makeSine (2, n, 130.0, kRate, 0.5f);
    main.setSample (0, kBlock + 17, std::numeric_limits<float>::quiet_NaN());
    main.setSample (1, kBlock + 300, std::numeric_limits<float>::infinity());
    side.setSample (1, kBlock + 5, -std::numeric_limits<float>::infinity());
    side.setSample (0, kBlock + 511, std::numeric_limits<float>::quiet_NaN());

    for (int mode = 0; mode < kNumModes; ++mode)
    {
        SCOPED_TRACE (kModeTable[mode].name);
        host = std::make_unique<lv2host::Host> (bundleDirectory());
        std::string error;
        ASSERT_TRUE (host->load (kUri, kRate, kBlock, error)) << error;
        host->setParameter (kUri + ":mode", (float) mode);

        const auto out = renderLv2 (*host, main, side, kBlock);
        EXPECT_TRUE (test::allFinite (out));
    }
}

//==============================================================================
// What LV2 hosts read from the installed description: the sidechain ports and the
// enumerations' scale points.
TEST_F (Lv2Installed, SidechainPortsAreDeclaredAsSuch)
{
    for (const auto& p : host->ports())
    {
        SCOPED_TRACE (p.symbol);
        EXPECT_EQ (p.isSideChain, p.symbol == "audio_in_3" || p.symbol == "audio_in_4");
    }
}

TEST_F (Lv2Installed, ScalePointsAreItemsInTheParametersUnits)
{
    TessaronAudioProcessor own;
    std::map<std::string, lv2host::ParameterInfo> byUri;
    for (const auto& p : host->parameters())
        byUri[p.uri] = p;

    int enumerations = 0;
    for (auto* param : own.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (r, nullptr);
        SCOPED_TRACE (r->paramID);
        const auto& p = byUri[kUri + ":" + r->paramID.toStdString()];
        EXPECT_EQ (p.enumeration, r->isDiscrete());

        if (! r->isDiscrete())
        {
            EXPECT_TRUE (p.scalePoints.empty());
            continue;
        }

        ++enumerations;
        ASSERT_EQ ((int) p.scalePoints.size(), r->getNumSteps());

        // Each point lies in the range and names the item a host selects by sending its
        // value (plain units, as the patch:Set messages carry).
        std::set<float> values;
        for (const auto& point : p.scalePoints)
        {
            EXPECT_GE (point.value, p.minimum) << point.label;
            EXPECT_LE (point.value, p.maximum) << point.label;
            EXPECT_EQ (point.value, std::round (point.value)) << point.label;
            EXPECT_EQ (point.label, r->getText (r->convertTo0to1 (point.value), 1024).toStdString());
            values.insert (point.value);
        }
        EXPECT_EQ ((int) values.size(), r->getNumSteps()) << "every item once";
    }

    EXPECT_EQ (enumerations, 9); // 7 choices, 2 switches
}

TEST_F (Lv2Fixture, ModeChosenByItsScalePointRunsThatMode)
{
    // A host menu sends the scale point's value: "Ring Modulation (RM)" must multiply.
    const lv2host::ParameterInfo* mode = nullptr;
    for (const auto& p : host->parameters())
        if (p.uri == kUri + ":mode")
            mode = &p;
    ASSERT_NE (mode, nullptr);

    float ringValue = -1.0f;
    for (const auto& point : mode->scalePoints)
        if (point.label == "Ring Modulation (RM)")
            ringValue = point.value;
    ASSERT_GE (ringValue, 0.0f);

    host->setParameter (kUri + ":mode", ringValue);
    const int n = 4096;
    const auto main = test::makeSine (2, n, 220.0, kRate, 0.5f);
    const auto side = test::makeSine (2, n, 97.0, kRate, 0.5f);
    const auto ring = renderLv2 (*host, main, side, kBlock);

    auto vst3 = host::loadTessaronVst3 (kRate, kBlock);
    ASSERT_TRUE (vst3) << vst3.error;
    auto& plugin = *vst3.instance;
    plugin.releaseResources();
    ASSERT_TRUE (plugin.enableAllBuses());
    plugin.prepareToPlay (kRate, kBlock);
    TessaronAudioProcessor own;
    auto* modeParam = own.parameters.getParameter ("mode");
    host::setHostedParameter (plugin, modeParam->getParameterIndex(), modeParam->convertTo0to1 ((float) modeIndexForName ("Ring Modulation (RM)")));
    EXPECT_LT (test::maxAbsDifference (ring, host::renderHosted (plugin, main, side, kBlock)), 1.0e-6f);
}

//==============================================================================
// The factory presets from the installed LV2 preset bundle, applied through lilv's state
// API as LV2 hosts do.
TEST_F (Lv2Installed, Lv2infoListsEveryPreset)
{
    // The installed ~/.lv2 folder as the only LV2 path.
    const auto path = home.getChildFile (".lv2").getFullPathName();
    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "env", "LV2_PATH=" + juce::String (path), TESSARON_LV2INFO, kUri }));
    const auto text = lv2info.readAllProcessOutput();
    ASSERT_TRUE (lv2info.waitForProcessToFinish (30000));

    const auto presetText = text.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("Port 0:", false, false);
    auto listed = juce::StringArray::fromLines (presetText);
    listed.trim();
    for (const auto& preset : test::sourcePresets())
        EXPECT_TRUE (listed.contains (preset.name)) << preset.name << " in\n" << presetText;
}

TEST_F (Lv2Installed, EachPresetSetsItsDocumentAndPlays)
{
    auto& lv2 = *host;
    std::string error;

    std::map<std::string, std::string> uriByLabel;
    for (const auto& p : lv2.presets())
        uriByLabel[p.label] = p.uri;

    const auto stateKey = kUri + ":StateString";
    const auto savedDocument = [&]
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (lv2.savedStateProperty (stateKey));
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    };

    // The theme the instance has (the light default) stays through every preset.
    {
        auto doc = savedDocument();
        ASSERT_NE (doc, nullptr);
        ASSERT_EQ (doc->getChildByName ("UIPrefs")->getIntAttribute ("theme"), 0);
    }

    const auto [drums, chords] = test::demoLoops (4.0);
    const auto presets = test::sourcePresets();
    ASSERT_GE (presets.size(), 30u);

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        ASSERT_EQ (uriByLabel.count (preset.name.toStdString()), 1u);
        ASSERT_TRUE (lv2.applyPreset (uriByLabel[preset.name.toStdString()], error)) << error;

        const auto saved = savedDocument();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (test::differences (*saved, *preset.document, 0).joinIntoString ("; "), "");

        const auto out = renderLv2 (lv2, drums, chords, kBlock);
        ASSERT_TRUE (test::allFinite (out));
        const float peak = out.getMagnitude (0, out.getNumSamples());
        EXPECT_GT (peak, 0.01f) << "silent";
        EXPECT_LE (peak, 1.0f) << "past full scale: " << peak;
    }
}
