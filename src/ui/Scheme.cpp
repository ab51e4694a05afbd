#include "Scheme.h"

namespace TS
{

const Scheme darkScheme {
    true,
    juce::Colour (0xff323e44), juce::Colour (0xff202036), juce::Colour (0xff404060), juce::Colour (0xff8a8ab8),
    juce::Colour (0xff3a3a5c), juce::Colour (0xff555577), juce::Colour (0xff00d4ff), juce::Colour (0xffc8c8d8)
};

const Scheme lightScheme {
    false,
    juce::Colour (0xffffffff), juce::Colour (0xffffffff), juce::Colour (0xffa8b8d4), juce::Colour (0xff204878),
    juce::Colour (0xffffffff), juce::Colour (0xff7090b8), juce::Colour (0xff2070d0), juce::Colour (0xff1f3a5c)
};

const Scheme& schemeOf (const juce::Component& component)
{
    if (auto* holder = dynamic_cast<const SchemeHolder*> (&component.getLookAndFeel()))
        if (holder->scheme != nullptr)
            return *holder->scheme;

    return lightScheme;
}

const Scheme& schemeForTheme (int themeIndex) noexcept
{
    return themeIndex == 1 ? darkScheme : lightScheme;
}

} // namespace TS
