#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace TS
{

/** The settings button: an eight-toothed gear with a hole, filled in the button's
    TextButton::textColourOffId, on LookAndFeel_V4's ordinary button background. */
class GearButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Radii of the gear for a button with these local bounds. */
    struct Geometry
    {
        juce::Point<float> centre;
        float outer = 0.0f; // tooth tips: half the smaller side less 4
        float inner = 0.0f; // tooth roots: 0.62 of outer
        float hole = 0.0f;  // 0.34 of outer
    };

    static Geometry geometry (juce::Rectangle<int> bounds) noexcept;

    /** The gear's outline: 32 points at steps of 2 pi / 32 from the positive x axis (clockwise on
        screen), in pairs at the outer and the inner radius, so eight teeth. */
    static std::array<juce::Point<float>, 32> polygon (juce::Rectangle<int> bounds) noexcept;

    /** The outline with the hole, set to the even-odd fill rule. */
    static juce::Path gearPath (juce::Rectangle<int> bounds);

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
};

} // namespace TS
