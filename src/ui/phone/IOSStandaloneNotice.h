#pragma once

#include "ui/Scheme.h"

namespace TS
{

/** A centred message panel explaining that the product cannot route audio as a tablet standalone
    application, and how to use it inside an AUv3 host instead. The desktop editor builds it but
    never shows it. No action is attached to its "Got it" button. Colours come from the scheme of
    its look-and-feel (schemeOf) at every paint. */
class IOSStandaloneNotice : public juce::Component
{
public:
    IOSStandaloneNotice();

    static constexpr int panelWidth = 620;
    static constexpr int panelHeight = 420;

    static constexpr const char* title = "Standalone mode is not supported";

    /** The body text: its lines, with an empty line between the paragraphs. */
    static juce::String bodyText();

    /** The panel's rectangle, centred in these bounds (whole pixels). */
    static juce::Rectangle<int> panelBounds (juce::Rectangle<int> bounds) noexcept;

    juce::TextButton& getButton() noexcept { return gotItButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::TextButton gotItButton { "Got it" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSStandaloneNotice)
};

} // namespace TS
