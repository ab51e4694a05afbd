#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TS
{

/** Combo boxes as a plain rounded box without an arrow; the text uses the whole box.
    Colours come from the box (ComboBox::backgroundColourId, ComboBox::outlineColourId). */
class NoArrowComboLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
};

} // namespace TS
