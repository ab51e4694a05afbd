#pragma once

#include "ui/Scheme.h"

namespace TS
{

/** Rotary dials as a flat disc with a dot pointer: no value arc, no track.
    Its scheme pointer is set by the page that owns it (applyScheme). */
class FlatDotLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Where a dial's disc and dot go, in the coordinates passed to drawRotarySlider. */
    struct Geometry
    {
        juce::Point<float> centre;
        float radius = 0.0f;    // disc radius: half the smaller side of the bounds reduced by 4
        juce::Point<float> dot; // dot centre, 0.7 radius from the centre
        float dotRadius = 0.0f; // 0.22 radius
    };

    /** The disc and dot for a dial drawn in (x, y, width, height) at sliderPos 0..1 between the
        slider's rotary angles (JUCE's angles, clockwise from twelve o'clock). */
    static Geometry geometry (int x, int y, int width, int height, float sliderPos,
                              float rotaryStartAngle, float rotaryEndAngle) noexcept;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    const Scheme* scheme = &lightScheme;
};

} // namespace TS
