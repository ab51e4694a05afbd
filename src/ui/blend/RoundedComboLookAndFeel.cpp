#include "RoundedComboLookAndFeel.h"

namespace TS
{

std::array<juce::Point<float>, 3> RoundedComboLookAndFeel::chevronPoints (int width, int height) noexcept
{
    const int hh = height / 2;
    return { juce::Point<float> ((float) (width - 27), (float) (hh - 2)),
             juce::Point<float> ((float) (width - 20), (float) (hh + 3)),
             juce::Point<float> ((float) (width - 13), (float) (hh - 2)) };
}

void RoundedComboLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                            int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const auto p = chevronPoints (width, height);
    juce::Path chevron;
    chevron.startNewSubPath (p[0]);
    chevron.lineTo (p[1]);
    chevron.lineTo (p[2]);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (chevronAlpha (box.isEnabled())));
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}

} // namespace TS
