// The waveform overview: the empty text, the playhead line rule and the thumbnail,
// read from the painted pixels.

#include "support/EditorTestSupport.h"
#include "support/TestSignals.h"
#include "ui/WaveformDisplayComponent.h"

#include <gtest/gtest.h>

using namespace TS;
using namespace TS::test;

namespace
{
constexpr int width = 200, height = 100;

struct Display
{
    Display() { waveform.setSize (width, height); }

    juce::Image paint() { return snapshot (waveform); }

    juce::AudioFormatManager formats;
    WaveformDisplayComponent waveform { formats };
};

const juce::Colour white (0xffffffff), grey (0xff808080), cyan (0xff00d4ff);
} // namespace

struct PlayheadCase
{
    double fraction;
    int column;   // where the line is drawn; -1 for none
};

class WaveformPlayhead : public testing::TestWithParam<PlayheadCase> {};

TEST_P (WaveformPlayhead, LineOnlyForFractionsAboveZeroUpToOne)
{
    const auto c = GetParam();
    Display d;
    d.waveform.setBuffer (juce::AudioBuffer<float> (2, 48000), 48000.0);   // silence: a flat centre line
    d.waveform.setPlayheadFraction (c.fraction);
    const auto image = d.paint();

    // A row away from the centre line, between the inner area's top and bottom.
    const int y = 20;
    if (c.column < 0)
    {
        EXPECT_GT (closestPixelDistance (image, { 2, y, width - 4, 1 }, white), 100) << c.fraction;
    }
    else
    {
        EXPECT_LT (closestPixelDistance (image, { c.column - 1, y, 2, 1 }, white), 70) << c.fraction;
        EXPECT_GT (closestPixelDistance (image, { 4, y, c.column - 8, 1 }, white), 100) << c.fraction;
        // From the inner top (y + 4) to the inner bottom (h - 4).
        EXPECT_LT (closestPixelDistance (image, { c.column - 1, 5, 2, 1 }, white), 70);
        EXPECT_LT (closestPixelDistance (image, { c.column - 1, height - 6, 2, 1 }, white), 70);
    }
}

INSTANTIATE_TEST_SUITE_P (Fractions, WaveformPlayhead, testing::Values (
    PlayheadCase { 0.0, -1 },
    PlayheadCase { 0.5, 100 },      // 4 + 192 x 0.5
    PlayheadCase { 1.0, 196 },      // the inner area's right edge
    PlayheadCase { 1.5, -1 },
    PlayheadCase { -0.25, -1 }));

TEST (WaveformDisplay, EmptyAndZeroLengthShowTheText)
{
    Display fresh;
    const auto empty = fresh.paint();
    // Grey text in the middle of the dark background.
    EXPECT_LT (closestPixelDistance (empty, { 40, 40, 120, 20 }, grey), 40);
    EXPECT_FALSE (fresh.waveform.hasWaveform());

    Display zeroLength;
    zeroLength.waveform.setBuffer (juce::AudioBuffer<float> (2, 0), 48000.0);
    zeroLength.waveform.setPlayheadFraction (0.5);   // hasData: the line is drawn over the text
    const auto zero = zeroLength.paint();
    EXPECT_FALSE (zeroLength.waveform.hasWaveform());
    EXPECT_LT (closestPixelDistance (zero, { 40, 40, 50, 20 }, grey), 40);
    EXPECT_LT (closestPixelDistance (zero, { 99, 20, 2, 1 }, white), 70);

    // No playhead: the two pictures are the same.
    zeroLength.waveform.setPlayheadFraction (0.0);
    const auto zeroNoLine = zeroLength.paint();
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3)
            ASSERT_EQ (zeroNoLine.getPixelAt (x, y), empty.getPixelAt (x, y)) << x << ", " << y;
}

TEST (WaveformDisplay, DrawsTheFileInsideTheInnerArea)
{
    Display d;
    d.waveform.setBuffer (makeSine (1, 48000, 50.0, 48000.0, 0.9f), 48000.0);
    const auto image = d.paint();

    EXPECT_TRUE (d.waveform.hasWaveform());
    EXPECT_LT (closestPixelDistance (image, { 10, 10, 180, 80 }, cyan), 30);
    // The text is gone, and nothing is drawn in the 4-pixel margin but the frame.
    EXPECT_GT (closestPixelDistance (image, { 40, 40, 120, 20 }, grey), 40);
    EXPECT_GT (closestPixelDistance (image, { 1, 1, 2, height - 2 }, cyan), 100);
}
