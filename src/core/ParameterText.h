#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace TS
{

/** How a float parameter's value reads in a host: the unit it is shown in. */
enum class TextUnit
{
    percent,      ///< "35 %"
    hertz,        ///< "8000 Hz"; typed text also takes "8k", "8 kHz"
    decibels,     ///< "-0.3 dB"; typed text also takes "dBFS" and "-inf"
    milliseconds, ///< "5.0 ms"; typed text also takes seconds ("0.2 s")
    semitones,    ///< "12.0 st"
    bands,        ///< value v (an exponent) reads as 2^v bands: "128 bands"
    bins,         ///< value v (an exponent) reads as 2^v bins: "4 bins"
    pulse         ///< a Hail pulse pattern index: its display digits ("1 1 2 1 2") or "Random"
};

/** A parameter's host text: unit and number of decimals. */
struct TextFormat
{
    TextUnit unit = TextUnit::percent;
    int decimals = 0;
};

/** The host text of a value in the parameter's own units, e.g. "8000 Hz". Never shows "-0".
    Allocates (message thread or the host's calling thread). */
juce::String valueToText (TextFormat format, float value);

/** Reads text typed into a host's parameter field back into the parameter's own units.
    The unit may be left out, spelt in any case and separated by blanks or not ("35", "35%",
    "35 %"). The result is not clamped or snapped (the parameter does that). Returns nothing
    for text that is not a number in this format (an unknown unit, no digits, NaN). */
std::optional<float> textToValue (TextFormat format, const juce::String& text);

} // namespace TS
