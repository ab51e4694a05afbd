#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace TS
{

/** Text buttons whose text is replaced by a chevron: pointing right for the text ">", left for
    anything else. Drawn in the button's TextButton::textColourOffId whatever its toggle state. */
class ArrowButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The chevron's three points (tip in the middle) for a button with these local bounds. */
    static std::array<juce::Point<float>, 3> chevronPoints (juce::Rectangle<int> bounds, bool pointsRight) noexcept;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
};

} // namespace TS
