#pragma once

#include "ui/Scheme.h"

namespace TS
{

/** Rotary dials as a flat disc with a dot pointer: no value arc, no track.
    Its scheme pointer is set by the page that owns it (applyScheme). */
class FlatDotLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    const Scheme* scheme = &lightScheme;
};

} // namespace TS
