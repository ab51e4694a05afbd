#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace TS
{

/** One Hail pulse pattern: which input each chunk of a repeating cycle plays. */
struct PulsePattern
{
    std::string display; ///< the characters separated by single spaces, e.g. "1 1 2 1 2"
    std::string digits;  ///< '1' plays in1, '2' plays in2; 2 to 9 characters
};

/** Number of patterns in the table (116); a pulse index at or above it means random choice. */
constexpr int pulsePatternCount() noexcept { return 116; }

/** The pattern at index, 0 <= index < pulsePatternCount() (asserted; out-of-range indices are
    clamped). The table is built on the first call from any thread (thread-safe static
    initialisation, allocates once) and is read-only afterwards, so the audio thread may read it. */
const PulsePattern& pulsePattern (int index) noexcept;

/** Read-only view of the pulse pattern table: kPulsePatterns[i], kPulsePatterns.size(). */
struct PulsePatternTable
{
    const PulsePattern& operator[] (int index) const noexcept { return pulsePattern (index); }
    constexpr int size() const noexcept { return pulsePatternCount(); }
};

/** The 116 pulse patterns, index 0..115 (built on first use, see pulsePattern). */
inline constexpr PulsePatternTable kPulsePatterns {};

/** Value text of the Pulse dial for a dial value: the display string of pattern
    clamp(trunc(value), 0, 115) while trunc(value) < 116, otherwise "Random".
    Message thread (allocates the returned string). */
juce::String pulseValueText (double dialValue);

} // namespace TS
