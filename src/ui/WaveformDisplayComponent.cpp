#include "WaveformDisplayComponent.h"

namespace TS
{

WaveformDisplayComponent::WaveformDisplayComponent (juce::AudioFormatManager& formatManager)
    : thumbnail (512, formatManager, cache)
{
}

void WaveformDisplayComponent::setBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    thumbnail.reset (buffer.getNumChannels(), sampleRate, buffer.getNumSamples());
    thumbnail.addBlock (0, buffer, 0, buffer.getNumSamples());
    hasData = true;
    repaint();
}

void WaveformDisplayComponent::setPlayheadFraction (double fraction)
{
    // The standalone's timer sets it on every tick, also while stopped.
    if (fraction == playhead)
        return;

    playhead = fraction;
    repaint();
}

bool WaveformDisplayComponent::hasWaveform() const
{
    return hasData && thumbnail.getTotalLength() > 0.0;
}

void WaveformDisplayComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto inner = juce::Rectangle<int> (x + 4, y + 4, juce::jmax (w - 8, 0), juce::jmax (h - 8, 0));

    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId).darker (0.3f));

    if (hasWaveform())
    {
        g.setColour (juce::Colour (0xff00d4ff));
        thumbnail.drawChannels (g, inner, 0.0, thumbnail.getTotalLength(), 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff808080));
        g.drawText (emptyText, bounds, juce::Justification::centred, true);
    }

    if (hasData && playhead > 0.0 && playhead <= 1.0)
    {
        const float px = (float) (x + 4) + (float) juce::jmax (w - 8, 0) * (float) playhead;
        const float top = (float) (y + 4);
        const float bottom = h - 8 > 0 ? top + (float) (h - 8) : top;
        g.setColour (juce::Colours::white);
        g.drawLine (px, top, px, bottom, 1.5f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRect (bounds, 1);
}

} // namespace TS
