// What a host shows for each parameter and what it reads back from a typed value, through
// the parameters of a real processor (the objects the VST3 and LV2 wrappers call).

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TS;

namespace
{
struct Fixture : public ::testing::Test
{
    TessaronAudioProcessor processor;

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::String textOf (const char* id, float value)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (value), 64);
    }

    /** The value (in the parameter's units) a host's typed text sets. */
    float valueOf (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};

/** What a value keeps through the host's normalised 0..1 form. */
float tolerance (float value) { return 2.0e-6f * std::max (1.0f, std::abs (value)); }
} // namespace

// Value to text, and that text (with and without the unit) back to the same value, for
// every unit kind at range ends and defaults.
TEST_F (Fixture, EachUnitKindShowsAndReadsBack)
{
    const struct { const char* id; float value; const char* text; } cases[] = {
        { "fxHiCut", 8000.0f, "8000 Hz" },   // default
        { "fxHiCut", 20000.0f, "20000 Hz" },
        { "fxLowCut", 20.0f, "20 Hz" },
        { "fsLFORate", 20.0f, "20.0 Hz" },
        { "amLFORate", 0.0f, "0.0 Hz" },
        { "clipCeilingDb", -0.3f, "-0.3 dB" }, // default
        { "clipCeilingDb", -12.0f, "-12.0 dB" },
        { "outputVolDb", -60.0f, "-60.0 dB" },
        { "outputVolDb", 6.0f, "6.0 dB" },
        { "outputVolDb", 0.0f, "0.0 dB" },
        { "hfEmphasis", -1.5f, "-1.5 dB" },
        { "morph", 35.0f, "35 %" },
        { "morph", 100.0f, "100 %" },
        { "mathTilt", -100.0f, "-100 %" },
        { "heat", 200.0f, "200 %" },
        { "vocAttack", 0.5f, "0.5 ms" },
        { "vocRelease", 500.0f, "500.0 ms" },
        { "relayTime", 30.0f, "30 ms" },
        { "starsDecay", 2000.0f, "2000 ms" },
        { "granPitch", 12.0f, "12.0 st" },
        { "granPitch", 0.0f, "0.0 st" },
        { "resolution", 7.0f, "128 bands" }, // default
        { "resolution", 0.0f, "1 band" },
        { "resolution", 12.0f, "4096 bands" },
        { "biChunk", 0.0f, "1 bin" },
        { "biChunk", 3.0f, "8 bins" },
        { "relayPulse", 5.0f, "1 1 2 1 2" }, // default
        { "relayPulse", 0.0f, "1 2" },
        { "relayPulse", 116.0f, "Random" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.text);
        EXPECT_EQ (textOf (c.id, c.value), c.text);
        EXPECT_NEAR (valueOf (c.id, c.text), c.value, tolerance (c.value));

        // Without the unit, the number alone reads as the same value (where the number
        // is the value itself: not for band and bin counts or pulse patterns).
        const auto text = juce::String (c.text);
        const bool numberIsTheValue = text.endsWith ("%") || text.endsWith ("Hz") || text.endsWith ("dB")
                                      || text.endsWith ("ms") || text.endsWith ("st");
        if (numberIsTheValue)
        {
            EXPECT_NEAR (valueOf (c.id, text.upToFirstOccurrenceOf (" ", false, false)), c.value, tolerance (c.value));
        }
    }
}

// The ways people type a value into a host's field.
TEST_F (Fixture, TypedTextInOtherSpellings)
{
    const struct { const char* id; const char* typed; float expected; } cases[] = {
        { "fxHiCut", "8000", 8000.0f },
        { "fxHiCut", "8000hz", 8000.0f },
        { "fxHiCut", "8k", 8000.0f },
        { "fxHiCut", " 1.5 kHz ", 1500.0f },
        { "clipCeilingDb", "-0.3dBFS", -0.3f },
        { "clipCeilingDb", "-6,5 dB", -6.5f },      // a comma as the decimal mark
        { "outputVolDb", "-inf", -60.0f },          // clamped to the range start
        { "outputVolDb", "+3 dB", 3.0f },
        { "morph", "35%", 35.0f },
        { "morph", "150 %", 100.0f },               // clamped to the range end
        { "morph", "35.4", 35.0f },                 // snapped to the interval
        { "vocRelease", "0.2 s", 200.0f },
        { "granPitch", "7 semitones", 7.0f },
        { "resolution", "128", 7.0f },              // a count of bands, not the exponent
        { "resolution", "100 bands", 7.0f },        // nearest power of two in octaves
        { "biChunk", "4 bins", 2.0f },
        { "relayPulse", "random", 116.0f },
        { "relayPulse", "12", 12.0f },              // an index
        { "relayPulse", "1  1 2 1 2", 5.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + c.typed + "\"");
        EXPECT_NEAR (valueOf (c.id, c.typed), c.expected, tolerance (c.expected));
    }
}

// Text that is no value of the parameter leaves it where it is, whatever that is.
TEST_F (Fixture, UnreadableTextKeepsTheCurrentValue)
{
    auto& p = param ("fxHiCut");
    p.setValueNotifyingHost (p.convertTo0to1 (3000.0f));

    for (const char* typed : { "", "abc", "Hz", "12 ms", "nan", "- 5" })
    {
        SCOPED_TRACE (typed);
        EXPECT_NEAR (valueOf ("fxHiCut", typed), 3000.0f, 0.01f);
    }

    EXPECT_NEAR (valueOf ("resolution", "0 bands"), 7.0f, 1.0e-6f);
    EXPECT_NEAR (valueOf ("relayPulse", "3 3 3"), 5.0f, 1.0e-6f);
}

// Choices and switches keep the framework's item texts; values, ranges and defaults stay.
TEST_F (Fixture, ChoicesKeepTheirItemNames)
{
    EXPECT_EQ (textOf ("mode", 0.0f), "Classic Vocoder");
    EXPECT_EQ (textOf ("mode", 24.0f), "Cloud");
    EXPECT_FLOAT_EQ (valueOf ("mode", "Hail"), 23.0f);
    EXPECT_EQ (textOf ("direction", 2.0f), "1 > 1");
    EXPECT_EQ (textOf ("seqBars", 8.0f), "16");
    EXPECT_EQ (textOf ("seqEnabled", 1.0f), "On");
    EXPECT_FLOAT_EQ (valueOf ("seqEnabled", "Off"), 0.0f);

    // Zero reads without a sign.
    EXPECT_EQ (textOf ("hfEmphasis", 0.0f), "0.0 dB");
    EXPECT_EQ (textOf ("mathTilt", 0.0f), "0 %");
}
