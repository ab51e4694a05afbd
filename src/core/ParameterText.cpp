// Host-facing value texts of the float parameters: a number with a unit, and the way back
// from what a user types into a host's parameter field.

#include "ParameterText.h"
#include "engine/granular/PulsePatterns.h"

#include <cmath>
#include <limits>

namespace TS
{

namespace
{
juce::String number (double value, int decimals)
{
    const double scale = std::pow (10.0, decimals);
    double rounded = std::round (value * scale) / scale;
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"

    return decimals > 0 ? juce::String (rounded, decimals) : juce::String ((juce::int64) rounded);
}

juce::String powerOfTwo (float exponent, const char* singular, const char* plural)
{
    const auto n = (juce::int64) 1 << juce::jlimit (0, 30, (int) std::round (exponent));
    return juce::String (n) + " " + (n == 1 ? singular : plural);
}

/** A decimal number at the start of text (blanks, a sign, digits with one '.' or ',' as
    the decimal mark, an exponent), independent of the C locale; the rest goes to tail. */
std::optional<double> leadingNumber (const juce::String& text, juce::String& tail)
{
    const auto s = text.trim();
    int i = 0;
    juce::String digits;

    if (i < s.length() && (s[i] == '+' || s[i] == '-'))
        digits << s[i++];

    bool anyDigit = false, point = false;
    for (; i < s.length(); ++i)
    {
        const auto c = s[i];
        if (c >= '0' && c <= '9')
        {
            digits << c;
            anyDigit = true;
        }
        else if ((c == '.' || c == ',') && ! point)
        {
            digits << '.';
            point = true;
        }
        else
        {
            break;
        }
    }

    if (! anyDigit)
        return std::nullopt;

    // An exponent only when digits follow it ("1e3"), so "5 ms" keeps its unit.
    if (i + 1 < s.length() && (s[i] == 'e' || s[i] == 'E'))
    {
        int j = i + 1;
        juce::String exponent ("e");
        if (s[j] == '+' || s[j] == '-')
            exponent << s[j++];
        if (j < s.length() && s[j] >= '0' && s[j] <= '9')
        {
            while (j < s.length() && s[j] >= '0' && s[j] <= '9')
                exponent << s[j++];
            digits << exponent;
            i = j;
        }
    }

    tail = s.substring (i).trim();
    auto p = digits.getCharPointer();
    const double v = juce::CharacterFunctions::readDoubleValue (p);
    return std::isfinite (v) ? std::optional<double> (v) : std::nullopt;
}

/** The factor a unit text scales the number by, or 0 when the text is no unit of this kind. */
double unitFactor (TextUnit unit, const juce::String& tail)
{
    const auto u = tail.toLowerCase().removeCharacters (" ");
    const auto is = [&] (std::initializer_list<const char*> names)
    {
        for (auto* n : names)
            if (u == n)
                return true;
        return false;
    };

    switch (unit)
    {
        case TextUnit::percent:      return is ({ "", "%" }) ? 1.0 : 0.0;
        case TextUnit::hertz:        return is ({ "", "hz" }) ? 1.0 : is ({ "k", "khz" }) ? 1000.0 : 0.0;
        case TextUnit::decibels:     return is ({ "", "db", "dbfs" }) ? 1.0 : 0.0;
        case TextUnit::milliseconds: return is ({ "", "ms" }) ? 1.0 : is ({ "s", "sec" }) ? 1000.0 : 0.0;
        case TextUnit::semitones:    return is ({ "", "st", "semitone", "semitones" }) ? 1.0 : 0.0;
        case TextUnit::bands:        return is ({ "", "band", "bands" }) ? 1.0 : 0.0;
        case TextUnit::bins:         return is ({ "", "bin", "bins" }) ? 1.0 : 0.0;
        case TextUnit::pulse:        return is ({ "" }) ? 1.0 : 0.0;
    }

    return 0.0;
}
} // namespace

juce::String valueToText (TextFormat format, float value)
{
    switch (format.unit)
    {
        case TextUnit::percent:      return number (value, format.decimals) + " %";
        case TextUnit::hertz:        return number (value, format.decimals) + " Hz";
        case TextUnit::decibels:     return number (value, format.decimals) + " dB";
        case TextUnit::milliseconds: return number (value, format.decimals) + " ms";
        case TextUnit::semitones:    return number (value, format.decimals) + " st";
        case TextUnit::bands:        return powerOfTwo (value, "band", "bands");
        case TextUnit::bins:         return powerOfTwo (value, "bin", "bins");
        case TextUnit::pulse:        return pulseValueText (value);
    }

    return {};
}

std::optional<float> textToValue (TextFormat format, const juce::String& text)
{
    const auto trimmed = text.trim();

    if (format.unit == TextUnit::pulse)
    {
        if (trimmed.equalsIgnoreCase ("random"))
            return (float) pulsePatternCount();

        // The display form ("1 1 2 1 2") names a pattern; a plain number is an index.
        if (trimmed.containsChar (' '))
        {
            const auto spaced = juce::StringArray::fromTokens (trimmed, " ", "").joinIntoString (" ");
            for (int i = 0; i < pulsePatternCount(); ++i)
                if (spaced == juce::String (pulsePattern (i).display))
                    return (float) i;
            return std::nullopt;
        }
    }

    if (format.unit == TextUnit::decibels)
    {
        const auto u = trimmed.toLowerCase().removeCharacters (" ");
        if (u.startsWith ("-inf"))
            return std::numeric_limits<float>::lowest();
    }

    juce::String tail;
    const auto v = leadingNumber (trimmed, tail);
    if (! v)
        return std::nullopt;

    const double factor = unitFactor (format.unit, tail);
    if (factor == 0.0)
        return std::nullopt;

    const double value = *v * factor;

    if (format.unit == TextUnit::bands || format.unit == TextUnit::bins)
    {
        if (value <= 0.0)
            return std::nullopt;
        return (float) std::log2 (value);
    }

    return (float) juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                                 (double) std::numeric_limits<float>::max(), value);
}

} // namespace TS
