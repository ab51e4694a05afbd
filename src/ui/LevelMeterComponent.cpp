/*
 * Works out how the meter falls and draws its level as a bar on a decibel scale; nextLevel keeps
 * no state, so the owner feeds its result back through setLevel.
 */
#include "LevelMeterComponent.h"

#include "Scheme.h"

#include <cmath>

namespace TS
{

float LevelMeterComponent::nextLevel (float current, float peak) noexcept
{
    // A NaN peak would otherwise stick in the meter for good.
    const float x = std::isfinite (peak) ? juce::jlimit (0.0f, 4.0f, peak) : 0.0f;

    if (x >= current)
        return x;

    // From 1.0 with a peak of 0.5 this gives 0.5 * 0.82 + 0.5 = 0.91.
    return (current - x) * 0.82f + x;
}

void LevelMeterComponent::paint (juce::Graphics& g)
{
    const auto& scheme = schemeOf (*this);
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (scheme.control);
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (scheme.controlBorder);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);

    // The threshold keeps log10 away from zero. A level of 0.1 is -20 dB and fills two thirds of
    // the height.
    const float dB = level > 0.00001f ? juce::jmax (-60.0f, 20.0f * std::log10 (level)) : -60.0f;
    const float fraction = juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
    const float inner = juce::jmax (h - 4.0f, 0.0f);
    const float bar = inner * fraction;

    if (bar > 0.0f)
    {
        g.setColour (scheme.accent);
        g.fillRoundedRectangle (x + 2.0f, y + 2.0f + inner - bar, juce::jmax (w - 4.0f, 0.0f), bar, 2.0f);
    }
}

} // namespace TS
