// Level meters: the ballistics the blend page applies every tick and the bar they paint.

#include "support/EditorTestSupport.h"

#include "ui/LevelMeterComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TS;
using namespace TS::test;

namespace
{
/** A meter inside a parent whose look-and-feel carries the dark scheme (distinct colours). */
struct MeterBench
{
    explicit MeterBench (int height)
    {
        lookAndFeel.scheme = &darkScheme;
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (20, height);
        parent.addAndMakeVisible (meter);
        meter.setBounds (0, 0, 18, height);
    }

    ~MeterBench() { parent.setLookAndFeel (nullptr); }

    /** Rows in the middle column painted in the accent colour. */
    int barRows()
    {
        const auto image = snapshot (meter);
        int rows = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            rows += colourDistance (image.getPixelAt (9, y), darkScheme.accent) <= 40 ? 1 : 0;
        return rows;
    }

    TessaronPluginEditor::PluginLookAndFeel lookAndFeel;
    juce::Component parent;
    LevelMeterComponent meter;
};
} // namespace

TEST (LevelMeter, PeakThenSilenceDecaysByTheTickFactor)
{
    TessaronAudioProcessor processor;
    BlendComponent page (processor);
    auto& a1 = widget<LevelMeterComponent> (page, "meterA1");
    auto& a2 = widget<LevelMeterComponent> (page, "meterA2");
    auto& out = widget<LevelMeterComponent> (page, "meterOut");

    page.setLevels (1.0f, 0.25f, 9.0f);
    EXPECT_FLOAT_EQ (a1.getLevel(), 1.0f);
    EXPECT_FLOAT_EQ (a2.getLevel(), 0.25f);
    EXPECT_FLOAT_EQ (out.getLevel(), 4.0f); // limited to about +12 dB

    page.setLevels (0.0f, 0.5f, -1.0f);
    EXPECT_FLOAT_EQ (a1.getLevel(), 0.82f);
    EXPECT_FLOAT_EQ (a2.getLevel(), 0.5f); // instant attack
    EXPECT_FLOAT_EQ (out.getLevel(), 4.0f * 0.82f);

    for (int i = 1; i < 30; ++i)
        page.setLevels (0.0f, 0.1f, std::nanf (""));

    EXPECT_NEAR (a1.getLevel(), 0.0026, 0.0001); // one second after the peak
    EXPECT_NEAR (a2.getLevel(), 0.1f + 0.4f * std::pow (0.82f, 29.0f), 1e-6); // decays towards the new peak
    EXPECT_TRUE (std::isfinite (out.getLevel()));
}

TEST (LevelMeter, BarSpansSixtyDecibelsFromTheBottom)
{
    struct Case
    {
        float level;
        int rows; // of an inner height of 75
    };
    const Case cases[] = {
        { 1.0f, 75 }, { 4.0f, 75 }, { 0.0316f, 37 }, { 0.001f, 0 }, { 0.00001f, 0 }, { 0.0f, 0 },
    };

    MeterBench bench (79);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        bench.meter.setLevel (c.level);
        EXPECT_NEAR (bench.barRows(), c.rows, 1);
    }

    bench.meter.setLevel (0.0316f);
    const auto image = snapshot (bench.meter);
    EXPECT_EQ (image.getPixelAt (9, 10), darkScheme.control);         // empty upper half
    EXPECT_EQ (image.getPixelAt (9, 70), darkScheme.accent);          // bar from the bottom
    EXPECT_EQ (image.getPixelAt (0, 40), darkScheme.controlBorder);   // outline
}

TEST (LevelMeter, TinyMetersDrawNoBar)
{
    for (const int height : { 4, 3, 0 })
    {
        SCOPED_TRACE (height);
        MeterBench bench (height);
        bench.meter.setLevel (1.0f);
        EXPECT_EQ (height == 0 ? 0 : bench.barRows(), 0);
    }

    MeterBench eight (8); // inner height 4
    eight.meter.setLevel (1.0f);
    EXPECT_EQ (eight.barRows(), 4);
}
