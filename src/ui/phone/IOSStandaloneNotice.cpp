#include "IOSStandaloneNotice.h"

namespace TS
{

IOSStandaloneNotice::IOSStandaloneNotice()
{
    addAndMakeVisible (gotItButton);
}

juce::String IOSStandaloneNotice::bodyText()
{
    return juce::StringArray {
        "Tessaron blends two audio inputs and cannot route audio in standalone mode on iPad. "
        "Use it as an AUv3 plugin inside an AUv3 host such as AUM.",
        "",
        "In AUM:",
        "  1. Load Tessaron as an effect on a channel. That channel feeds Audio 1.",
        "  2. On a second channel, choose 'Multi-bus Audio Unit Instances' as the source and pick Tessaron. "
        "That channel's audio now feeds Audio 2.",
        "  3. Mute the second channel. Otherwise you will constantly hear its unprocessed audio in the "
        "background alongside the blend.",
        "",
        "Both signals meet inside the BLEND panel; the standalone container exists only to register the AUv3 "
        "with the system."
    }.joinIntoString ("\n");
}

juce::Rectangle<int> IOSStandaloneNotice::panelBounds (juce::Rectangle<int> bounds) noexcept
{
    return { bounds.getX() + (bounds.getWidth() - panelWidth) / 2, bounds.getY() + (bounds.getHeight() - panelHeight) / 2,
             panelWidth, panelHeight };
}

void IOSStandaloneNotice::paint (juce::Graphics& g)
{
    const auto& s = schemeOf (*this);
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto panel = panelBounds (getLocalBounds());
    const float left = (float) panel.getX();
    const float top = (float) panel.getY();

    g.setColour (s.panel);
    g.fillRoundedRectangle (panel.toFloat(), 12.0f);
    g.setColour (s.panelBorder);
    g.drawRoundedRectangle (left + 0.5f, top + 0.5f, (float) panelWidth - 1.0f, (float) panelHeight - 1.0f, 12.0f, 1.5f);

    g.setColour (s.heading);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (title, panel.getX() + 28, panel.getY() + 24, 564, 40, juce::Justification::centred, true);

    g.setColour (s.text);
    g.setFont (juce::Font (16.0f));
    g.drawFittedText (bodyText(), panel.getX() + 28, panel.getY() + 76, 564, 260, juce::Justification::topLeft, 20);
}

void IOSStandaloneNotice::resized()
{
    const auto panel = panelBounds (getLocalBounds());
    gotItButton.setBounds (panel.getX() + 240, panel.getY() + 355, 140, 38);
}

} // namespace TS
