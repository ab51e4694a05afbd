/*
 * Keeps the pulse patterns as strings of 1 and 2, expands them into PulsePattern records and turns
 * a dial value into text. The records sit in one static table inside pulsePattern, filled by
 * buildTable on first use; pulseValueText fetches its text through the same function.
 */
#include "PulsePatterns.h"

#include <algorithm>
#include <array>

namespace TS
{

namespace
{
// The position in this list is the pulse index, so inserting or reordering entries changes what a
// given index plays.
constexpr const char* kPatternDigits[] = {
    "12", "1212122", "121212122", "112121212", "1121212", "11212", "11211212", "11121212", "111211212", "111212112",
    "111121212", "111212122", "112112212", "111212212", "112121122", "112112122", "111221212", "11212212", "11212122", "11221212",
    "112122", "112212", "1112122", "1112212", "1121122", "11112122", "11121122", "11122112", "11112212", "111112122",
    "111211122", "111121122", "111112212", "111122112", "111121112", "111111212", "111112112", "11112112", "11111212", "1112112",
    "1111212", "111212", "112", "1112", "11112", "111112", "1111112", "11111112", "111111112", "111111122",
    "1111122", "11111222", "1111222", "111112222", "111122222", "1112222", "11122222", "1122222", "112222222", "122222222",
    "12222222", "1222222", "122222", "12222", "122212222", "122122222", "121222222", "12122222", "12212222", "1212222",
    "1221222", "1222", "11222", "11122", "111211222", "111122122", "111122212", "111222112", "111221122", "111121222",
    "11121222", "11211222", "11122122", "11122212", "111221222", "112112222", "111212222", "111222122", "112211222", "111222212",
    "112222212", "112122222", "112212222", "112222122", "112221222", "11222122", "11221222", "11222212", "11212222", "1122212",
    "1122122", "1121222", "112121222", "112122212", "112221212", "112212212", "112212122", "112122122", "121221222", "121212222",
    "121222122", "12122122", "12121222", "121222", "122", "12122",
};

// Stops the build when the list and the count in the header drift apart.
static_assert (std::size (kPatternDigits) == (size_t) pulsePatternCount());

using Table = std::array<PulsePattern, (size_t) pulsePatternCount()>;

Table buildTable()
{
    Table table;

    for (size_t i = 0; i < table.size(); ++i)
    {
        auto& p = table[i];
        p.digits = kPatternDigits[i];

        for (size_t c = 0; c < p.digits.size(); ++c)
        {
            // The space goes before a digit, not after it, so "112" becomes "1 1 2" with nothing
            // trailing.
            if (c > 0)
                p.display += ' ';

            p.display += p.digits[c];
        }
    }

    return table;
}
} // namespace

const PulsePattern& pulsePattern (int index) noexcept
{
    static const Table kTable = buildTable();

    jassert (index >= 0 && index < pulsePatternCount());
    // The assertion does nothing in release builds, where this clamp still applies: -1 reads entry
    // 0 and 200 reads entry 115.
    return kTable[(size_t) std::clamp (index, 0, pulsePatternCount() - 1)];
}

juce::String pulseValueText (double dialValue)
{
    // Tested before the cast, so a huge value never reaches the conversion to int. 115.9 still
    // shows pattern 115; 116.0 shows "Random".
    if (dialValue >= (double) pulsePatternCount())
        return "Random";

    // Truncation toward zero; negative values (and NaN) fall on pattern 0.
    const int k = dialValue > 0.0 ? (int) dialValue : 0;
    return juce::String (pulsePattern (std::clamp (k, 0, pulsePatternCount() - 1)).display);
}

} // namespace TS
