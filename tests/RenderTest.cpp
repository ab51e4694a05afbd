// The command-line renderer: a render checked sample-accurately against the processor,
// resampling of Audio 2, and every bad input refused with its message and no output.

#include "support/FactoryPresets.h"
#include "support/TestFolders.h"
#include "support/RenderTool.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace TS;
using namespace TS::test;

namespace
{
// The render tests share this one folder, and makeInputs rewrites the same a1.wav and a2.wav in
// it, so tests run at the same time in separate processes would overwrite each other's inputs.
juce::File tempFolder()
{
    auto dir = juce::File (TESSARON_TEST_TMP).getChildFile ("render");
    TS::test::createFolder (dir);
    return dir;
}

// Each buffer holds the samples written to the file of the same number, so a test can feed the
// processor directly with what the renderer reads from disk.
struct Inputs
{
    juce::File a1, a2;
    juce::AudioBuffer<float> b1, b2;
};

Inputs makeInputs()
{
    Inputs in;
    const auto dir = tempFolder();
    in.a1 = dir.getChildFile ("a1.wav");
    in.a2 = dir.getChildFile ("a2.wav");
    in.b1 = makeNoise (2, 30000, 31, 0.6f);
    in.b2 = makeSine (1, 20000, 330.0, 48000.0, 0.7f); // mono and shorter: padded, fed to both channels
    // No bit depth is passed here, unlike the 16 and 24 used further down: the exact comparison
    // with the processor only works if the file gives back the very floats in b1.
    writeWav (in.a1, in.b1, 48000.0);
    writeWav (in.a2, in.b2, 48000.0);
    return in;
}
} // namespace

TEST (Render, MatchesTheProcessorSampleForSample)
{
    const auto in = makeInputs();
    const auto out = tempFolder().getChildFile ("add.wav");
    // A file left by an earlier run must not be taken for the result of this one.
    out.deleteFile();

    // The block size of 300 has to match the one given to ProcessorRig below, so that both sides
    // cut the 30000 samples into the same 100 blocks.
    const auto r = runRenderer ({ "--audio1", in.a1.getFullPathName(), "--audio2", in.a2.getFullPathName(), "--out", out.getFullPathName(),
                             "--mode", "Subtract", "--direction", "2 > 1", "--set", "mathTilt=35", "--set", "morph=40",
                             "--block", "300" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("peak")) << r.output;

    double rate = 0;
    int bits = 0;
    const auto rendered = readWav (out, &rate, &bits);
    EXPECT_EQ (rate, 48000.0);
    // With no --bits option the output has 32 bits. The zero tolerance at the end depends on that,
    // since 16 or 24 bits would round the samples.
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (rendered.getNumSamples(), 30000);   // as long as the longer input

    ProcessorRig rig (48000.0, 300);
    // The rig takes plain numbers where the command line takes names: 17 stands for "Subtract" and
    // 1 for "2 > 1". If the order of the choices changes, these two must change with it.
    rig.set ("mode", 17.0f);
    rig.set ("direction", 1.0f);
    rig.set ("mathTilt", 35.0f);
    rig.set ("morph", 40.0f);
    rig.prepare();
    juce::AudioBuffer<float> side (2, 30000);
    // A new AudioBuffer is not initialised. Only the first 20000 samples are copied from the mono
    // sine, so without the clear the last 10000 of each channel would hold garbage instead of the
    // silence the renderer pads with.
    side.clear();
    for (int ch = 0; ch < 2; ++ch)
        side.copyFrom (ch, 0, in.b2, 0, 0, 20000);
    const auto expected = rig.render (in.b1, side);

    // No tolerance: the renderer has to run the same processing on the same blocks with the same
    // settings, and any rounding on the way to the file would show here.
    EXPECT_EQ (maxAbsDifference (rendered, expected), 0.0f);
}

TEST (Render, CompensatesTheReportedLatency)
{
    // Frequency Modulation reports 1024 samples; a DAW bounce drops them, so an impulse in the
    // dry path (Morph 0 mixes only dry Audio 1) lands where it was in the input.
    const auto dir = tempFolder();
    // Mono on purpose small and simple: one non-zero sample at 3000, so uncompensated output would
    // peak at 3000 + 1024 = 4024.
    juce::AudioBuffer<float> impulse (1, 8000);
    impulse.clear();
    impulse.setSample (0, 3000, 0.5f);
    writeWav (dir.getChildFile ("impulse.wav"), impulse, 48000.0);
    const auto out = dir.getChildFile ("latency.wav");

    const auto r = runRenderer ({ "--audio1", dir.getChildFile ("impulse.wav").getFullPathName(), "--audio2", dir.getChildFile ("impulse.wav").getFullPathName(),
                             "--out", out.getFullPathName(), "--mode", "Frequency Modulation (FM)", "--set", "morph=0" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("latency 1024")) << r.output;

    const auto rendered = readWav (out);
    // Dropping the first 1024 samples is not enough. The renderer also has to run on past the end
    // of the input, or only 8000 - 1024 = 6976 samples would remain.
    ASSERT_EQ (rendered.getNumSamples(), 8000);
    // Stays -1 if the output is silent, which makes that failure easy to tell from an impulse in
    // the wrong place.
    int peakAt = -1;
    float peak = 0;
    // The strict comparison keeps the first of several equal peaks, and peakAt is set inside the
    // index expression so that both values come from the same sample. Only the position is
    // checked, because the soft clip changes the level.
    for (int i = 0; i < rendered.getNumSamples(); ++i)
        if (std::abs (rendered.getSample (0, i)) > peak)
            peak = std::abs (rendered.getSample (0, (peakAt = i)));
    EXPECT_EQ (peakAt, 3000);
}

TEST (Render, ResamplesAudio2ToTheRateOfAudio1)
{
    const auto dir = tempFolder();
    const auto a1 = makeNoise (2, 48000, 41, 0.1f);
    // One second at its own rate, as Audio 1 is at 48000 Hz. Played without resampling, the 1000
    // Hz sine would come out at 1000 * 48000 / 44100, about 1088 Hz, and drift out of the
    // tolerance below.
    const auto a2 = makeSine (2, 44100, 1000.0, 44100.0, 0.25f);
    writeWav (dir.getChildFile ("r1.wav"), a1, 48000.0);
    writeWav (dir.getChildFile ("r2.wav"), a2, 44100.0, 24);
    const auto out = dir.getChildFile ("resampled.wav");

    // Morph 100 mixes only dry Audio 2, so the output is the resampled sine, clipped.
    const auto r = runRenderer ({ "--audio1", dir.getChildFile ("r1.wav").getFullPathName(), "--audio2", dir.getChildFile ("r2.wav").getFullPathName(),
                             "--out", out.getFullPathName(), "--mode", "Min", "--set", "morph=100", "--bits", "24" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    int bits = 0;
    const auto rendered = readWav (out, nullptr, &bits);
    EXPECT_EQ (bits, 24);
    ASSERT_EQ (rendered.getNumSamples(), 48000);
    // The ceiling of the soft clip, -0.3 dB or about 0.966. The curve matters even at this level:
    // a peak of 0.25 becomes tanh (0.25 / 0.966) * 0.966, about 0.2446, and the gap of 0.0054 is
    // larger than the 0.002 allowed.
    const float C = std::pow (10.0f, -0.3f / 20.0f);
    // The first and last 1000 samples are left out: there the sine starts and stops abruptly, and
    // a resampling filter has no neighbours on one side to work with.
    for (int i = 1000; i < 47000; ++i)
    {
        const float ideal = 0.25f * (float) std::sin (2.0 * M_PI * 1000.0 * i / 48000.0);
        ASSERT_NEAR (rendered.getSample (0, i), std::tanh (ideal / C) * C, 2e-3f) << i;
    }
}

// Every file type the renderer reads, with the codecs the build links: the lossless ones
// give what a 16-bit WAV of the same signal gives (to its last bit), Ogg Vorbis a render
// of the same length and level. Morph 0 passes dry Audio 1 through the soft clip only.
TEST (Render, ReadsAiffFlacAndOggVorbisLikeWav)
{
    const auto dir = tempFolder();
    // The sine at 0.4 and the noise at 0.1 together stay well inside full scale, which the 16-bit
    // files could not exceed without clipping.
    auto signal = makeSine (2, 24000, 440.0, 48000.0, 0.4f);
    const auto noise = makeNoise (2, 24000, 5, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        signal.addFrom (ch, 0, noise, ch, 0, 24000);
    writeWav (dir.getChildFile ("codec-a2.wav"), makeSine (2, 24000, 220.0, 48000.0, 0.3f), 48000.0);

    // Each call writes to the same output file and deletes it first, so a failed render cannot
    // return the result of the previous format. The exit code uses EXPECT because ASSERT does not
    // compile in a function that returns a value.
    const auto render = [&] (const juce::File& audio1) {
        const auto out = dir.getChildFile ("codec-out.wav");
        out.deleteFile();
        const auto r = runRenderer ({ "--audio1", audio1.getFullPathName(), "--audio2", dir.getChildFile ("codec-a2.wav").getFullPathName(),
                                      "--out", out.getFullPathName(), "--mode", "Add", "--set", "morph=0" });
        EXPECT_EQ (r.exitCode, 0) << audio1.getFileName() << ": " << r.output;
        return readWav (out);
    };

    const auto wav = dir.getChildFile ("codec.wav");
    // The reference is 16-bit as well, like the files written below, so the signal is quantised to
    // the same depth and what remains is the difference the codec makes.
    writeWav (wav, signal, 48000.0, 16);
    const auto reference = render (wav);
    ASSERT_EQ (reference.getNumSamples(), 24000);

    // The extension names the test file, and lossless picks the check: sample by sample, or by
    // length and level alone.
    struct Codec
    {
        std::unique_ptr<juce::AudioFormat> format;
        const char* extension;
        bool lossless;
    };
    Codec codecs[] = { { std::make_unique<juce::AiffAudioFormat>(), ".aif", true },
                       { std::make_unique<juce::FlacAudioFormat>(), ".flac", true },
                       { std::make_unique<juce::OggVorbisAudioFormat>(), ".ogg", false } };

    for (auto& c : codecs)
    {
        SCOPED_TRACE (c.extension);
        const auto file = dir.getChildFile (juce::String ("codec") + c.extension);
        // juce::FileOutputStream opens an existing file at its end, so without this the new data
        // would be appended to the file of an earlier run.
        file.deleteFile();
        {
            // A format without quality options gives 0 - 1 = -1 here, which jmax raises to index 0
            // in the call below.
            const int quality = c.format->getQualityOptions().size() - 1; // Ogg: the best; others have none
            // The writer owns the stream once it is created. It lives in its own block because its
            // destructor completes and closes the file, which has to happen before render reads
            // it.
            std::unique_ptr<juce::AudioFormatWriter> writer (c.format->createWriterFor (
                new juce::FileOutputStream (file), 48000.0, 2, 16, {}, juce::jmax (0, quality)));
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        }

        const auto rendered = render (file);
        ASSERT_EQ (rendered.getNumSamples(), reference.getNumSamples());
        if (c.lossless)
        {
            // One step of a 16-bit sample. The soft clip has a slope of at most 1, so a difference
            // of one step in the input does not grow on its way to the output.
            EXPECT_LE (maxAbsDifference (rendered, reference), 1.0f / 32768.0f);
            continue;
        }
        // A lossy codec changes the waveform, so the samples cannot be compared one by one. Half a
        // decibel allows the RMS level of each channel to differ by about 6 percent.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (rendered.getRMSLevel (ch, 0, 24000)),
                         juce::Decibels::gainToDecibels (reference.getRMSLevel (ch, 0, 24000)), 0.5) << "channel " << ch;
    }
}

TEST (Render, BadInputIsRefusedWithItsReasonAndNothingWritten)
{
    const auto in = makeInputs();
    const auto dir = tempFolder();
    // No other test may write this name: the file is not deleted first, so a leftover would look
    // like output from a refused render.
    const auto out = dir.getChildFile ("never.wav");
    // The name ends in .wav but the content is text, so the refusal has to come from reading the
    // file, not from its extension.
    const auto notAudio = dir.getChildFile ("text.wav");
    notAudio.replaceWithText ("not audio");

    // The arguments to add, a fragment the output must contain, and the path given to --out.
    struct Case { juce::StringArray extra; juce::String message; juce::String out; };
    const auto a1 = in.a1.getFullPathName(), a2 = in.a2.getFullPathName(), o = out.getFullPathName();
    const Case cases[] = {
        { { "--mode", "Vocodor" }, "unknown mode \"Vocodor\"; valid modes: \"Classic Vocoder\"", o },
        { { "--set", "warmth=3" }, "unknown parameter ID \"warmth\"; valid IDs: morph, mode", o },
        { { "--set", "heat=250" }, "outside its range 0 to 200", o },
        { { "--set", "heat=lots" }, "needs a number", o },
        { { "--direction", "3 > 1" }, "unknown direction", o },
        { { "--block", "0" }, "--block needs a whole number from 1 to 65536", o },
        { { "--bits", "20" }, "--bits must be 16, 24 or 32", o },
        { { "--frobnicate" }, "unknown option", o },
        { {}, "the folder does not exist", dir.getChildFile ("missing/out.wav").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // Starts from a valid command line, so the one thing each case adds or changes is what the
        // renderer has to refuse.
        juce::StringArray args { "--audio1", a1, "--audio2", a2, "--out", c.out };
        args.addArray (c.extra);
        const auto r = runRenderer (args);
        EXPECT_NE (r.exitCode, 0) << c.message;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_EQ (messageLines (r.output).size(), 1) << "one line: " << r.output;
        EXPECT_FALSE (out.exists()) << c.message;
    }

    // These cases bring their own input arguments, because here the inputs themselves are wrong or
    // missing. Only --out is added.
    const Case fileCases[] = {
        { { "--audio1", dir.getChildFile ("absent.wav").getFullPathName(), "--audio2", a2 }, "no such file", o },
        { { "--audio1", a1, "--audio2", notAudio.getFullPathName() }, "not an audio file", o },
        { { "--audio1", a1 }, "are required", o },
    };

    for (const auto& c : fileCases)
    {
        juce::StringArray args (c.extra);
        args.addArray (juce::StringArray { "--out", c.out });
        const auto r = runRenderer (args);
        EXPECT_NE (r.exitCode, 0) << c.message;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_FALSE (out.exists()) << c.message;
    }

    // Output begun under a temporary name would pass the exists checks above, so the folder itself
    // is searched too, without its subfolders.
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.partial*").size(), 0);
}

TEST (Render, WritesTheDemoLoops)
{
    const auto dir = tempFolder().getChildFile ("demos");
    // The folder is gone when the renderer starts, so it has to create it, and the loops read
    // below cannot come from an earlier run.
    dir.deleteRecursively();
    const auto r = runRenderer ({ "--write-demos", dir.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    for (auto* name : { "Full_Drums_120.wav", "Chord Sequence C Minor_120.wav" })
    {
        double rate = 0;
        const auto loop = readWav (dir.getChildFile (name), &rate);
        ASSERT_EQ (loop.getNumChannels(), 2) << name;
        // 16 beats of half a second make 8 seconds, for example 384000 samples at 48000 Hz. The
        // rate comes from the file, so the loops may be written at another one.
        EXPECT_EQ (loop.getNumSamples(), (int) (rate * 8.0)) << name; // four bars of 4/4 at 120 BPM
        // The largest magnitude over both channels: the lower bound rejects a silent loop, the
        // upper one a loop that reaches full scale.
        const float peak = loop.getMagnitude (0, loop.getNumSamples());
        EXPECT_GT (peak, 0.2f) << name;
        EXPECT_LT (peak, 1.0f) << name;
    }
}

TEST (Render, NonFiniteInputSamplesRenderAsZerosAndAreCounted)
{
    const auto dir = tempFolder();
    auto bad1 = makeNoise (2, 6000, 51, 0.5f);
    auto bad2 = makeSine (2, 6000, 220.0, 48000.0, 0.5f);
    // Copied before anything is spoilt, so each pair of files differs only at the samples listed
    // below.
    auto zero1 = bad1, zero2 = bad2;
    // The rows cover both inputs and both channels, with a NaN and an infinity of each sign. The
    // message checked below counts them over both files, so a new row changes its "3 samples".
    const struct { juce::AudioBuffer<float>* bad; juce::AudioBuffer<float>* zeroed; int ch, i; float v; } spoilt[] = {
        { &bad1, &zero1, 0, 100, std::numeric_limits<float>::quiet_NaN() },
        { &bad1, &zero1, 1, 2500, std::numeric_limits<float>::infinity() },
        { &bad2, &zero2, 0, 4000, -std::numeric_limits<float>::infinity() },
    };
    for (const auto& s : spoilt)
    {
        s.bad->setSample (s.ch, s.i, s.v);
        s.zeroed->setSample (s.ch, s.i, 0.0f);
    }

    writeWav (dir.getChildFile ("nan1.wav"), bad1, 48000.0);
    writeWav (dir.getChildFile ("nan2.wav"), bad2, 48000.0);
    writeWav (dir.getChildFile ("zero1.wav"), zero1, 48000.0);
    writeWav (dir.getChildFile ("zero2.wav"), zero2, 48000.0);
    // If the file did not keep the NaN, both renders would get ordinary input and the rest of the
    // test would prove nothing.
    ASSERT_TRUE (std::isnan (readWav (dir.getChildFile ("nan1.wav")).getSample (0, 100))) << "the fixture holds a NaN";

    const auto render = [&] (const char* a1, const char* a2, const char* out)
    {
        return runRenderer ({ "--audio1", dir.getChildFile (a1).getFullPathName(), "--audio2", dir.getChildFile (a2).getFullPathName(),
                              "--out", dir.getChildFile (out).getFullPathName(), "--mode", "Classic Vocoder", "--set", "morph=40" });
    };

    const auto bad = render ("nan1.wav", "nan2.wav", "nan-out.wav");
    ASSERT_EQ (bad.exitCode, 0) << bad.output;
    EXPECT_TRUE (bad.output.contains ("tessaron-render: 3 samples of the input (NaN or infinity) rendered as silence")) << bad.output;
    // The first and last position agree only if the phrase occurs once. They also agree at -1 when
    // it is missing, which the check before this one rules out.
    EXPECT_EQ (bad.output.indexOf ("NaN or infinity"), bad.output.lastIndexOf ("NaN or infinity")) << "said once";

    const auto good = render ("zero1.wav", "zero2.wav", "zero-out.wav");
    ASSERT_EQ (good.exitCode, 0) << good.output;
    EXPECT_FALSE (good.output.contains ("NaN")) << good.output;

    const auto badOut = readWav (dir.getChildFile ("nan-out.wav"));
    const auto goodOut = readWav (dir.getChildFile ("zero-out.wav"));
    ASSERT_EQ (badOut.getNumSamples(), 6000);
    // Checked separately because comparisons with NaN are false, so a search for the largest
    // difference can pass over one.
    EXPECT_TRUE (allFinite (badOut));
    // Equal over the whole length, so the bad samples leave no trace in the processor's state
    // after they have passed.
    EXPECT_EQ (maxAbsDifference (badOut, goodOut), 0.0f);
}

// The factory presets by name: listed with their descriptions, each rendering exactly as
// its source document loaded as a saved state, and an unknown name refused.
TEST (Render, FactoryPresetsByName)
{
    const auto presets = sourcePresets();
    // Guards against a missing or nearly empty preset folder, with which the comparisons below
    // would have little to compare.
    ASSERT_GE (presets.size(), 30u);

    const auto list = runRenderer ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    // Name before the first tab, description after it. Two presets listed under one name would
    // collapse into one entry and make the count below fall short.
    std::map<juce::String, juce::String> listed;
    for (const auto& line : messageLines (list.output))
        listed[line.upToFirstOccurrenceOf ("\t", false, false)] = line.fromFirstOccurrenceOf ("\t", false, false);
    EXPECT_EQ (listed.size(), presets.size()) << list.output;
    for (const auto& file : juce::File (TESSARON_PRESET_SOURCES).findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        const auto text = file.loadFileAsString();
        // Takes the rest of the line after the first occurrence of the key, so in a source file
        // "name:" and "description:" must first occur in its header, each with its text on one
        // line.
        const auto field = [&] (const char* key) { return text.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("\n", false, false).trim(); };
        // Indexing a std::map adds an empty entry for an unknown name, which is why the size is
        // compared before this loop.
        EXPECT_EQ (listed[field ("name:")], field ("description:")) << file.getFileName();
    }

    const auto in = makeInputs();
    const auto dir = tempFolder();
    for (const char* name : { "Ring Bells", "Morph Steps", "Whisper Pad" })
    {
        SCOPED_TRACE (name);
        const auto source = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.name == name; });
        ASSERT_NE (source, presets.end());
        juce::MemoryBlock state;
        // JUCE's binary wrapping of XML, the form in which --state expects the document.
        juce::AudioProcessor::copyXmlToBinary (*source->document, state);
        const auto stateFile = dir.getChildFile ("preset.state");
        ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

        const auto byName = dir.getChildFile ("by-name.wav"), byState = dir.getChildFile ("by-state.wav");
        const auto common = juce::StringArray { "--audio1", in.a1.getFullPathName(), "--audio2", in.a2.getFullPathName() };
        // The two command lines differ only in where the settings come from and in the output
        // file.
        auto a = common, b = common;
        a.addArray ({ "--preset", name, "--out", byName.getFullPathName() });
        b.addArray ({ "--state", stateFile.getFullPathName(), "--out", byState.getFullPathName() });
        ASSERT_EQ (runRenderer (a).exitCode, 0);
        ASSERT_EQ (runRenderer (b).exitCode, 0);
        const auto x = readWav (byName), y = readWav (byState);
        ASSERT_EQ (x.getNumSamples(), in.b1.getNumSamples());
        // Two silent renders would be equal as well, so the comparison below only counts if there
        // is sound.
        EXPECT_GT (x.getMagnitude (0, x.getNumSamples()), 0.01f);
        EXPECT_EQ (maxAbsDifference (x, y), 0.0f);
    }

    const auto out = dir.getChildFile ("unknown.wav");
    out.deleteFile();
    const auto unknown = runRenderer ({ "--audio1", in.a1.getFullPathName(), "--audio2", in.a2.getFullPathName(), "--preset", "Nope",
                                        "--out", out.getFullPathName() });
    EXPECT_NE (unknown.exitCode, 0);
    // The refusal also has to list the presets there are, of which "Ring Bells" is taken as a
    // sample.
    EXPECT_TRUE (unknown.output.contains ("unknown preset \"Nope\"") && unknown.output.contains ("\"Ring Bells\"")) << unknown.output;
    EXPECT_FALSE (out.exists());
}
