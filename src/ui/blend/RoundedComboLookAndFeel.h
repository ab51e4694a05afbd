#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace TS
{

/** The mode selector: a rounded box with a chevron at the right. The text is placed by
    LookAndFeel_V4, which leaves room for the chevron. */
class RoundedComboLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The chevron's three points in a box of the given size (pixels, box coordinates). */
    static std::array<juce::Point<float>, 3> chevronPoints (int width, int height) noexcept;

    /** The alpha the chevron is drawn at: 0.9 for an enabled box, 0.2 for a disabled one. */
    static float chevronAlpha (bool enabled) noexcept { return enabled ? 0.9f : 0.2f; }

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
};

} // namespace TS
