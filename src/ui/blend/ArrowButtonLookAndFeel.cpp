#include "ArrowButtonLookAndFeel.h"

namespace TS
{

std::array<juce::Point<float>, 3> ArrowButtonLookAndFeel::chevronPoints (juce::Rectangle<int> bounds,
                                                                        bool pointsRight) noexcept
{
    const float f = juce::jmin (9.0f, 0.4f * (float) bounds.getHeight()); // height
    const float s = f * 0.55f * 0.5f;                                    // half-width
    const float cx = (float) bounds.getX() + (float) bounds.getWidth() / 2.0f;
    const float cy = (float) bounds.getY() + (float) bounds.getHeight() / 2.0f;
    const float back = pointsRight ? cx - s : cx + s;
    const float tip = pointsRight ? cx + s : cx - s;

    return { juce::Point<float> (back, cy - f / 2.0f), juce::Point<float> (tip, cy),
             juce::Point<float> (back, cy + f / 2.0f) };
}

void ArrowButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto p = chevronPoints (button.getLocalBounds(), button.getButtonText() == ">");
    juce::Path chevron;
    chevron.startNewSubPath (p[0]);
    chevron.lineTo (p[1]);
    chevron.lineTo (p[2]);

    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace TS
