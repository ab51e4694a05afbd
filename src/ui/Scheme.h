#pragma once

// The two fixed colour schemes and the look-and-feel base that carries the current one.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TS
{

/** One colour scheme; every colour is fully opaque (0xAARRGGBB). */
struct Scheme
{
    bool isDark;                // picks JUCE's dark or light base colour scheme
    juce::Colour background;    // window background
    juce::Colour panel;         // panel fill, popup-menu background
    juce::Colour panelBorder;   // panel outline
    juce::Colour heading;       // section headings and titles
    juce::Colour control;       // buttons, combo boxes, meter trough, dial discs
    juce::Colour controlBorder; // control outlines
    juce::Colour accent;        // highlight, meter bar, links, dial dots
    juce::Colour text;          // ordinary text
};

/** themeIndex 1. */
extern const Scheme darkScheme;
/** themeIndex 0, and any value other than 1. */
extern const Scheme lightScheme;

/** Second base of a look-and-feel that knows the current scheme. No virtual functions. */
struct SchemeHolder
{
    const Scheme* scheme = &lightScheme;
};

/** The scheme of the component's look-and-feel when it is a SchemeHolder, else lightScheme.
    Message thread; components call it at every paint. */
const Scheme& schemeOf (const juce::Component& component);

/** The scheme for a theme index: dark for 1, light for every other value. */
const Scheme& schemeForTheme (int themeIndex) noexcept;

} // namespace TS
