#include "FlatDotLookAndFeel.h"

namespace TS
{

FlatDotLookAndFeel::Geometry FlatDotLookAndFeel::geometry (int x, int y, int width, int height, float sliderPos,
                                                           float rotaryStartAngle, float rotaryEndAngle) noexcept
{
    const float w = (float) juce::jmax (width - 8, 0);
    const float h = (float) juce::jmax (height - 8, 0);

    Geometry geo;
    geo.centre = { (float) x + 4.0f + w / 2.0f, (float) y + 4.0f + h / 2.0f };
    geo.radius = juce::jmin (w, h) / 2.0f;

    // JUCE's rotary angles start at twelve o'clock; cos/sin start at three.
    const float a = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle)
                    - juce::MathConstants<float>::halfPi;
    geo.dot = { geo.centre.x + 0.7f * geo.radius * std::cos (a), geo.centre.y + 0.7f * geo.radius * std::sin (a) };
    geo.dotRadius = 0.22f * geo.radius;
    return geo;
}

void FlatDotLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto& s = scheme != nullptr ? *scheme : lightScheme;
    const auto geo = geometry (x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);
    const float r = geo.radius;

    g.setColour (s.control);
    g.fillEllipse (geo.centre.x - r, geo.centre.y - r, 2.0f * r, 2.0f * r);
    g.setColour (s.controlBorder);
    g.drawEllipse (geo.centre.x - r, geo.centre.y - r, 2.0f * r, 2.0f * r, 1.5f);

    const float t = geo.dotRadius;
    g.setColour (s.accent);
    g.fillEllipse (geo.dot.x - t, geo.dot.y - t, 2.0f * t, 2.0f * t);
}

} // namespace TS
