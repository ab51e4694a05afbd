#include "FlatDotLookAndFeel.h"

namespace TS
{

void FlatDotLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto& s = scheme != nullptr ? *scheme : lightScheme;

    const float w = (float) juce::jmax (width - 8, 0);
    const float h = (float) juce::jmax (height - 8, 0);
    const float cx = (float) x + 4.0f + w / 2.0f;
    const float cy = (float) y + 4.0f + h / 2.0f;
    const float r = juce::jmin (w, h) / 2.0f;

    g.setColour (s.control);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (s.controlBorder);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.5f);

    // JUCE's rotary angles start at twelve o'clock; cos/sin start at three.
    const float a = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle)
                    - juce::MathConstants<float>::halfPi;
    const float t = 0.22f * r;
    const float dx = cx + 0.7f * r * std::cos (a);
    const float dy = cy + 0.7f * r * std::sin (a);
    g.setColour (s.accent);
    g.fillEllipse (dx - t, dy - t, 2.0f * t, 2.0f * t);
}

} // namespace TS
