#pragma once

// The factory presets as the tests see them: the source documents in presets/, the files
// the build writes from them (TESSARON_PRESETS_DIR) and the same files installed, plus the
// comparison of a state document a host got back from the plug-in with the source it came from.

#include "TestFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace TS::test
{

struct SourcePreset
{
    juce::String name;
    std::unique_ptr<juce::XmlElement> document;
};

/** Every XML document in presets/, with the name from its leading comment. */
inline std::vector<SourcePreset> sourcePresets()
{
    std::vector<SourcePreset> result;
    for (const auto& file : juce::File (TESSARON_PRESET_SOURCES).findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        const auto text = file.loadFileAsString();
        SourcePreset p;
        p.name = text.fromFirstOccurrenceOf ("name:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        p.document = juce::parseXML (text);
        result.push_back (std::move (p));
    }
    return result;
}

inline juce::File builtPresets() { return juce::File (TESSARON_PRESETS_DIR); }

/** A scratch home with this build installed into it by scripts/install.sh, as run.sh
    installs for the user: the plug-ins in ~/.vst3 and ~/.lv2, the VST3 presets in
    ~/.vst3/presets/Quillfen/Tessaron, the LV2 preset bundle, the renderer's state files.
    One per test (CTest runs tests in parallel processes); an invalid File when the script
    fails, with its output in `error`. */
inline juce::File installedHome (juce::String& error)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto home = juce::File (TESSARON_TEST_TMP).getChildFile ("installed").getChildFile (juce::String (test->test_suite_name()) + "." + test->name());
    home.deleteRecursively();
    TS::test::createFolder (home);

    juce::ChildProcess install;
    if (! install.start (juce::StringArray { "env", "HOME=" + home.getFullPathName(), "bash", TESSARON_INSTALL_SCRIPT, TESSARON_BUILD_DIR, TESSARON_BUILD_CONFIG }))
    {
        error = "could not run scripts/install.sh";
        return {};
    }
    const auto output = install.readAllProcessOutput();
    if (! install.waitForProcessToFinish (60000) || install.getExitCode() != 0)
    {
        error = "scripts/install.sh failed: " + output;
        return {};
    }
    return home;
}

/** The installed VST3 preset folder of a home made by installedHome(). */
inline juce::File installedVst3Presets (const juce::File& home) { return home.getChildFile (".vst3/presets/Quillfen/Tessaron"); }

/** The differences between a document the plug-in saved after loading a preset and the
    preset's source: every parameter value and step exactly, and the theme the plug-in had
    before (a preset keeps the user's theme). Empty when they agree. */
inline juce::StringArray differences (const juce::XmlElement& saved, const juce::XmlElement& source, int themeBefore)
{
    juce::StringArray problems;
    std::map<juce::String, float> savedValues;
    for (auto* child : saved.getChildWithTagNameIterator ("PARAM"))
        savedValues[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");

    int count = 0;
    for (auto* child : source.getChildWithTagNameIterator ("PARAM"))
    {
        ++count;
        const auto id = child->getStringAttribute ("id");
        const auto want = (float) child->getDoubleAttribute ("value");
        if (savedValues.count (id) == 0 || savedValues[id] != want)
            problems.add (id + ": " + juce::String (savedValues[id]) + " instead of " + juce::String (want));
    }
    if (count != (int) savedValues.size())
        problems.add ("the source holds " + juce::String (count) + " parameters, the plug-in " + juce::String ((int) savedValues.size()));

    const auto* steps = saved.getChildByName ("StepSequencer");
    const auto* sourceSteps = source.getChildByName ("StepSequencer");
    if (steps == nullptr || sourceSteps == nullptr)
        problems.add ("no step patterns");
    else
        for (int i = 0; i < 16; ++i)
            for (const auto& name : { "s" + juce::String (i), "m1s" + juce::String (i) })
                if ((float) steps->getDoubleAttribute (name) != (float) sourceSteps->getDoubleAttribute (name))
                    problems.add ("step " + name);

    const auto* prefs = saved.getChildByName ("UIPrefs");
    if (prefs == nullptr || prefs->getIntAttribute ("theme") != themeBefore)
        problems.add ("the theme changed");

    return problems;
}

/** The first seconds of the demo loops (drums as Audio 1, chords as Audio 2), stereo. */
inline std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> demoLoops (double seconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::File folder (TESSARON_SAMPLES_DIR);

    const auto read = [&] (const char* name)
    {
        juce::AudioBuffer<float> buffer;
        if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (folder.getChildFile (name)) })
        {
            const auto n = (int) juce::jmin ((juce::int64) (seconds * reader->sampleRate), reader->lengthInSamples);
            buffer.setSize (2, n);
            reader->read (&buffer, 0, n, 0, true, true);
        }
        return buffer;
    };

    return { read ("Full_Drums_120.wav"), read ("Chord Sequence C Minor_120.wav") };
}

} // namespace TS::test
