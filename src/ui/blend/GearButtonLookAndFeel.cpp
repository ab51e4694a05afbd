#include "GearButtonLookAndFeel.h"

namespace TS
{

GearButtonLookAndFeel::Geometry GearButtonLookAndFeel::geometry (juce::Rectangle<int> bounds) noexcept
{
    Geometry geo;
    geo.centre = { (float) bounds.getX() + (float) bounds.getWidth() / 2.0f,
                   (float) bounds.getY() + (float) bounds.getHeight() / 2.0f };
    geo.outer = (float) juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f - 4.0f;
    geo.inner = 0.62f * geo.outer;
    geo.hole = 0.34f * geo.outer;
    return geo;
}

std::array<juce::Point<float>, 32> GearButtonLookAndFeel::polygon (juce::Rectangle<int> bounds) noexcept
{
    const auto geo = geometry (bounds);
    std::array<juce::Point<float>, 32> points;

    for (int i = 0; i < 32; ++i)
    {
        const float angle = (float) i * juce::MathConstants<float>::twoPi / 32.0f;
        const float radius = (i & 2) != 0 ? geo.inner : geo.outer;
        points[(size_t) i] = { geo.centre.x + radius * std::cos (angle), geo.centre.y + radius * std::sin (angle) };
    }

    return points;
}

juce::Path GearButtonLookAndFeel::gearPath (juce::Rectangle<int> bounds)
{
    const auto geo = geometry (bounds);
    const auto points = polygon (bounds);

    juce::Path path;
    path.startNewSubPath (points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);
    path.closeSubPath();

    path.addEllipse (geo.centre.x - geo.hole, geo.centre.y - geo.hole, 2.0f * geo.hole, 2.0f * geo.hole);
    path.setUsingNonZeroWinding (false);
    return path;
}

void GearButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.fillPath (gearPath (button.getLocalBounds()));
}

} // namespace TS
