// The blend page's drawing styles: the geometry each one computes, and pixel probes where the
// geometry alone would not show a fault (colours, the gear's hole, what is left undrawn).

#include "ui/blend/ArrowButtonLookAndFeel.h"
#include "ui/blend/FlatDotLookAndFeel.h"
#include "ui/blend/GearButtonLookAndFeel.h"
#include "ui/blend/NoArrowComboLookAndFeel.h"
#include "ui/blend/RoundedComboLookAndFeel.h"

#include "support/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{
using TS::test::expectColourNear;
using TS::test::pixelAt;

juce::Image blankImage (int w, int h, juce::Colour fill)
{
    // The `true` asks JUCE to clear the pixels first, so a transparent fill colour leaves the
    // image at alpha 0 rather than at leftover memory.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    return image;
}

// Steps out from `centre` along an angle measured from the positive x axis. As y grows downwards
// in JUCE, angles turn clockwise on screen: 0 degrees is to the right and 90 degrees is straight
// below.
juce::Point<float> polar (juce::Point<float> centre, float radius, float degrees)
{
    const float a = juce::degreesToRadians (degrees);
    return { centre.x + radius * std::cos (a), centre.y + radius * std::sin (a) };
}

} // namespace

//==============================================================================
TEST (FlatDotLookAndFeel, DialGeometryFollowsTheSliderAngles)
{
    juce::Slider slider;
    const auto rotary = slider.getRotaryParameters(); // JUCE's defaults: 1.2 pi .. 2.8 pi

    const auto geo = TS::FlatDotLookAndFeel::geometry (0, 0, 75, 75, 0.0f, rotary.startAngleRadians,
                                                       rotary.endAngleRadians);
    EXPECT_FLOAT_EQ (geo.centre.x, 37.5f);
    EXPECT_FLOAT_EQ (geo.centre.y, 37.5f);
    // Half of the 75 px side less an inset of 4 gives 37.5 - 4 = 33.5. The two expectations below
    // scale with it: the dot's radius is 0.22 x 33.5 = 7.37 and its distance from the centre is
    // 0.7 x 33.5 = 23.45.
    EXPECT_FLOAT_EQ (geo.radius, 33.5f);
    EXPECT_NEAR (geo.dotRadius, 7.37f, 1e-4f);
    EXPECT_NEAR (geo.centre.getDistanceFrom (geo.dot), 23.45f, 1e-4f);

    struct Case { float pos; int dx; int dy; const char* where; };
    // JUCE measures rotary angles clockwise from twelve o'clock. 1.2 pi is 216 degrees, which is
    // left of and below the centre, 2 pi is straight up, and 2.8 pi is 144 degrees past a full
    // turn, to the lower right. A positive `dy` means below the centre.
    const Case cases[] = {
        { 0.0f, -1, +1, "start: lower left" },
        { 0.5f, 0, -1, "middle: straight up" },
        { 1.0f, +1, +1, "end: lower right" },
    };
    for (const auto& c : cases)
    {
        const auto d = TS::FlatDotLookAndFeel::geometry (0, 0, 75, 75, c.pos, rotary.startAngleRadians,
                                                         rotary.endAngleRadians).dot - geo.centre;
        // Float sine of 2 pi is not exactly zero, so offsets under 0.001 px count as zero. Without
        // that, the middle case could report a left or right lean.
        auto sign = [] (float v) { return std::abs (v) < 1e-3f ? 0 : (v > 0 ? 1 : -1); };
        EXPECT_EQ (sign (d.x), c.dx) << c.where;
        EXPECT_EQ (sign (d.y), c.dy) << c.where;
    }

    // Offset, non-square bounds: the smaller side sets the radius, the centre stays in the middle.
    const auto tall = TS::FlatDotLookAndFeel::geometry (10, 20, 40, 80, 0.5f, rotary.startAngleRadians,
                                                        rotary.endAngleRadians);
    EXPECT_FLOAT_EQ (tall.centre.x, 30.0f);
    EXPECT_FLOAT_EQ (tall.centre.y, 60.0f);
    // 40 is the smaller side, so the radius is 40 / 2 - 4 = 16, while the centre is (10 + 20, 20 +
    // 40).
    EXPECT_FLOAT_EQ (tall.radius, 16.0f);

    // Bounds smaller than the inset give an empty dial, never a negative radius.
    EXPECT_FLOAT_EQ (TS::FlatDotLookAndFeel::geometry (0, 0, 5, 30, 0.0f, 0.0f, 1.0f).radius, 0.0f);
}

TEST (FlatDotLookAndFeel, PaintsDiscAndDotInTheSchemeColoursAndNothingElse)
{
    juce::Slider slider;
    const auto rotary = slider.getRotaryParameters();

    for (const auto* scheme : { &TS::darkScheme, &TS::lightScheme })
    {
        TS::FlatDotLookAndFeel lf;
        // The look-and-feel refers to the scheme by pointer, so the scheme has to outlive the
        // drawing. Here both are namespace-level objects.
        lf.scheme = scheme;
        // A fully transparent start lets the probe outside the disc tell an untouched pixel from a
        // painted one.
        auto image = blankImage (75, 75, juce::Colours::transparentBlack);
        {
            // The inner scope ends the graphics context before the pixels are read, because some
            // JUCE image types may finish their drawing only when the context is destroyed.
            juce::Graphics g (image);
            lf.drawRotarySlider (g, 0, 0, 75, 75, 0.0f, rotary.startAngleRadians, rotary.endAngleRadians, slider);
        }

        const auto geo = TS::FlatDotLookAndFeel::geometry (0, 0, 75, 75, 0.0f, rotary.startAngleRadians,
                                                           rotary.endAngleRadians);
        // Mirrors the dot through the centre. At position 0 the dot is near (23.7, 56.5), so this
        // probe lands near (51.3, 18.5), where a value arc or a track would show up.
        const auto opposite = geo.centre * 2.0f - geo.dot;
        expectColourNear (pixelAt (image, geo.dot), scheme->accent, 2, "dot centre");
        expectColourNear (pixelAt (image, geo.centre), scheme->control, 2, "disc centre");
        expectColourNear (pixelAt (image, opposite), scheme->control, 2, "opposite the dot: no arc, no track");
        // Probes 0.1 px inside the right edge, at x = 70.9. Antialiasing mixes the outline with
        // its surroundings there, hence the tolerance of 40 instead of 2.
        expectColourNear (pixelAt (image, { geo.centre.x + geo.radius - 0.1f, geo.centre.y }),
                          scheme->controlBorder, 40, "outline");
        // This corner pixel is about 49 px from the centre and the radius is 33.5, so nothing may
        // reach it and the tolerance is 0.
        expectColourNear (image.getPixelAt (2, 2), juce::Colours::transparentBlack, 0, "outside the disc");
    }
}

//==============================================================================
TEST (NoArrowComboLookAndFeel, TextUsesTheWholeBoxAndNoArrowIsDrawn)
{
    TS::NoArrowComboLookAndFeel lf;
    juce::ComboBox box;
    box.setBounds (0, 0, 72, 24);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff3a3a5c));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff555577));
    // Red differs strongly from the fill and the outline, so even a faint arrow would break the
    // exact comparison in the pixel loop below.
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);

    juce::Label label;
    lf.positionComboBoxText (box, label);
    // The text area is the 72 x 24 box less one pixel on each side, with no column kept free for
    // an arrow.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 70, 22));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), lf.getComboBoxFont (box).getHeight());

    auto image = blankImage (72, 24, juce::Colours::transparentBlack);
    {
        juce::Graphics g (image);
        lf.drawComboBox (g, 72, 24, false, 0, 0, 72, 24, box);
    }

    // Everything inside the outline is the plain fill: where LookAndFeel_V4 puts its arrow too.
    for (int y = 3; y < 21; ++y)
        for (int x = 3; x < 69; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (0xff3a3a5c)) << x << "," << y;

    // Halfway along the top edge, clear of the rounded corners. The wide tolerance allows for the
    // outline blending with the fill or with the transparent background.
    expectColourNear (image.getPixelAt (36, 0), juce::Colour (0xff555577), 70, "top outline");
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << "corner radius 3 leaves the corner pixel mostly clear";
}

//==============================================================================
TEST (RoundedComboLookAndFeel, ChevronPointsUseHalfTheHeightInWholePixels)
{
    struct Case { int w; int h; float y0; float y1; };
    // The ends sit at h / 2 - 2 and the tip at h / 2 + 3, with h / 2 cut to a whole number. Height
    // 25 therefore gives the same 10 and 15 as height 24, and 31 gives 15 - 2 = 13 and 15 + 3 =
    // 18.
    const Case cases[] = { { 170, 24, 10.0f, 15.0f }, { 170, 25, 10.0f, 15.0f }, { 200, 31, 13.0f, 18.0f } };

    for (const auto& c : cases)
    {
        const auto p = TS::RoundedComboLookAndFeel::chevronPoints (c.w, c.h);
        // The x positions hang from the right edge: ends 27 and 13 px in, tip 20 px in, so the
        // chevron is 14 px wide whatever the box width.
        EXPECT_EQ (p[0], juce::Point<float> ((float) c.w - 27.0f, c.y0)) << c.w << "x" << c.h;
        EXPECT_EQ (p[1], juce::Point<float> ((float) c.w - 20.0f, c.y1)) << c.w << "x" << c.h;
        EXPECT_EQ (p[2], juce::Point<float> ((float) c.w - 13.0f, c.y0)) << c.w << "x" << c.h;
    }
}

TEST (RoundedComboLookAndFeel, DisabledBoxDrawsItsChevronFaint)
{
    TS::RoundedComboLookAndFeel lf;
    juce::ComboBox box;
    box.setBounds (0, 0, 170, 24);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::grey);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::black);

    struct Case { bool enabled; float alpha; };
    for (const auto c : { Case { true, 0.9f }, Case { false, 0.2f } })
    {
        // `drawComboBox` has no parameter for the enabled state, so the box itself has to carry it
        // into the drawing.
        box.setEnabled (c.enabled);
        EXPECT_FLOAT_EQ (TS::RoundedComboLookAndFeel::chevronAlpha (c.enabled), c.alpha);

        auto image = blankImage (170, 24, juce::Colours::transparentBlack);
        {
            juce::Graphics g (image);
            lf.drawComboBox (g, 170, 24, false, 0, 0, 170, 24, box);
        }

        // The middle of the chevron's first stroke, fully covered by the 2 px line.
        const auto p = TS::RoundedComboLookAndFeel::chevronPoints (170, 24);
        // The ends are (143, 10) and (150, 15), so the midpoint is (146.5, 12.5), the centre of a
        // single pixel.
        const auto onLine = pixelAt (image, (p[0] + p[1]) * 0.5f);
        // A black line over white at opacity alpha leaves 255 x (1 - alpha) in each channel:
        // roughly 26 when enabled and 204 when disabled.
        const int expectedGrey = juce::roundToInt (255.0f * (1.0f - c.alpha));
        EXPECT_NEAR (onLine.getRed(), expectedGrey, 6) << (c.enabled ? "enabled" : "disabled");
        EXPECT_EQ (onLine.getRed(), onLine.getBlue());

        // The filled box with its radius-6 corners: the corner pixel stays clear.
        EXPECT_EQ (image.getPixelAt (40, 12), juce::Colours::white);
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 40);
    }
}

//==============================================================================
TEST (ArrowButtonLookAndFeel, ChevronSizeAndDirection)
{
    struct Case { int w; int h; bool right; float height; float width; };
    // The height is 0.4 of the button's height, capped at 9, and the width is 0.55 of that. A 22
    // px button gives 8.8 and 4.84; a 60 px one would give 24 and is cut to 9.
    const Case cases[] = {
        { 24, 24, true, 9.0f, 4.95f },  // mode stepping buttons
        { 24, 24, false, 9.0f, 4.95f },
        { 26, 22, true, 8.8f, 4.84f },  // step-shift buttons
        { 40, 60, false, 9.0f, 4.95f }, // never taller than 9
    };

    for (const auto& c : cases)
    {
        const juce::Rectangle<int> bounds (0, 0, c.w, c.h);
        const auto p = TS::ArrowButtonLookAndFeel::chevronPoints (bounds, c.right);
        const auto centre = bounds.toFloat().getCentre();

        EXPECT_NEAR (p[2].y - p[0].y, c.height, 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR (std::abs (p[1].x - p[0].x), c.width, 1e-4f) << c.w << "x" << c.h;
        // Points 0 and 2 are the open ends, one above the other, and point 1 is the tip at
        // mid-height. The order matters to the direction check below, which compares point 1 with
        // point 0.
        EXPECT_FLOAT_EQ (p[0].x, p[2].x);
        EXPECT_FLOAT_EQ (p[1].y, centre.y);
        EXPECT_NEAR ((p[0].x + p[1].x) / 2.0f, centre.x, 1e-4f) << "centred";
        EXPECT_EQ (p[1].x > p[0].x, c.right) << "tip on the side it points to";
    }
}

TEST (ArrowButtonLookAndFeel, DrawsOnlyTheChevronInTheOffColourEvenWhenOn)
{
    TS::ArrowButtonLookAndFeel lf;
    juce::TextButton button ("Prev"); // any text other than ">" points left; the text is not drawn
    button.setBounds (0, 0, 60, 24);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::lime);
    // The button is switched on with a lime "on" colour, so code that chose its colour by toggle
    // state would leave green ink and fail the channel checks below.
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);

    auto image = blankImage (60, 24, juce::Colours::white);
    {
        juce::Graphics g (image);
        lf.drawButtonText (g, button, false, false);
    }

    const auto p = TS::ArrowButtonLookAndFeel::chevronPoints (button.getLocalBounds(), false);
    // The 2 px margin covers half of the 1.6 px stroke, its joins and ends, and the antialiased
    // edge.
    const auto inked = juce::Rectangle<float>::findAreaContainingPoints (p.data(), 3).expanded (2.0f);

    int strongest = 255;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Tests the pixel's whole square rather than its corner point, so a pixel that only
            // partly overlaps the margin may carry ink too.
            if (! inked.intersects (juce::Rectangle<float> ((float) x, (float) y, 1.0f, 1.0f)))
            {
                ASSERT_EQ (c, juce::Colours::white) << "ink outside the chevron at " << x << "," << y;
            }

            // Red over white lowers green and blue by the same amount and leaves red at 255. Lime
            // or grey ink would break one of these two checks.
            EXPECT_EQ (c.getGreen(), c.getBlue()) << "only red ink, at " << x << "," << y;
            EXPECT_EQ (c.getRed(), 255);
            strongest = juce::jmin (strongest, (int) c.getGreen());
        }

    // Green falls from 255 on bare white to 0 under full red, so a value below 60 needs more than
    // three quarters coverage somewhere. A missing or very faint chevron fails here.
    EXPECT_LT (strongest, 60) << "the 1.6 px stroke covers some pixel almost fully";
}

//==============================================================================
TEST (GearButtonLookAndFeel, GearGeometry)
{
    const juce::Rectangle<int> bounds (0, 0, 24, 24);
    const auto geo = TS::GearButtonLookAndFeel::geometry (bounds);
    // The outer radius is 24 / 2 - 4 = 8. The valley radius is 0.62 of it, 4.96, and the hole is
    // 0.34 of it, 2.72.
    EXPECT_FLOAT_EQ (geo.outer, 8.0f);
    EXPECT_NEAR (geo.inner, 4.96f, 1e-5f);
    EXPECT_NEAR (geo.hole, 2.72f, 1e-5f);

    const auto points = TS::GearButtonLookAndFeel::polygon (bounds);
    for (int i = 0; i < 32; ++i)
    {
        const auto d = points[(size_t) i] - geo.centre;
        // Four points make one tooth and one gap, so 32 points make eight teeth, with 11.25
        // degrees between neighbouring points.
        const float expectedRadius = (i % 4) < 2 ? 8.0f : 4.96f; // pairs: out, out, in, in, ...
        EXPECT_NEAR (d.getDistanceFromOrigin(), expectedRadius, 1e-4f) << "point " << i;

        const float expectedAngle = (float) i * 360.0f / 32.0f;
        const float angle = juce::radiansToDegrees (std::atan2 (d.y, d.x));
        // `atan2` answers within -180 to 180 degrees while the expected angle runs up to 348.75.
        // Point 24 gives -90 against 270, and the remainder of -360 by 360 is 0.
        EXPECT_NEAR (std::remainder (angle - expectedAngle, 360.0f), 0.0f, 1e-3f) << "point " << i;
    }
    EXPECT_NEAR (points[0].x, 20.0f, 1e-5f);
    EXPECT_NEAR (points[0].y, 12.0f, 1e-5f);

    // A wide button: the smaller side sets the size, the centre follows the bounds.
    const auto wide = TS::GearButtonLookAndFeel::geometry ({ 0, 0, 40, 24 });
    EXPECT_FLOAT_EQ (wide.outer, 8.0f);
    EXPECT_FLOAT_EQ (wide.centre.x, 20.0f);
}

TEST (GearButtonLookAndFeel, FillsTeethAndRingAroundAnEmptyHole)
{
    TS::GearButtonLookAndFeel lf;
    juce::TextButton button ("Settings");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 48, 48); // R = 20: roomy enough for whole-pixel probes
    const auto background = juce::Colour (0xff3a3a5c);
    const auto ink = juce::Colour (0xffc8c8d8);
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::textColourOffId, ink);

    // Scale 1 keeps one image pixel per button pixel, so coordinates from `geometry` can be used
    // as probe positions directly.
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    // The snapshot is finished, so the button lets go of `lf` here. JUCE expects no component to
    // be using a look-and-feel when it is destroyed.
    button.setLookAndFeel (nullptr);

    // LookAndFeel_V4 draws the button background at 0.9 saturation.
    const auto fill = background.withMultipliedSaturation (0.9f);
    const auto geo = TS::GearButtonLookAndFeel::geometry (button.getLocalBounds());

    expectColourNear (pixelAt (image, geo.centre), fill, 3, "hole");
    // With an outer radius of 20 this is 9.6 px out, between the hole's edge at 6.8 and the
    // valleys at 12.4, so it is inked at whatever angle it is taken.
    expectColourNear (pixelAt (image, polar (geo.centre, 0.48f * geo.outer, 0.0f)), ink, 3, "ring");
    // 17 px out lies between the valleys at 12.4 and the tips at 20, so the angle decides the
    // colour. 5.6 degrees is the middle of the first tooth, which spans 0 to 11.25, and 28.1 is
    // the middle of the gap floor from 22.5 to 33.75.
    expectColourNear (pixelAt (image, polar (geo.centre, 0.85f * geo.outer, 5.6f)), ink, 3, "tooth");
    expectColourNear (pixelAt (image, polar (geo.centre, 0.85f * geo.outer, 28.1f)), fill, 3, "between teeth");
    expectColourNear (pixelAt (image, polar (geo.centre, 0.85f * geo.outer, 185.6f)), ink, 3, "opposite tooth");
}
