/*
 * Checks the table of pulse patterns, strings of the digits 1 and 2, together with the lookup by
 * index and the text shown for a parameter value.
 */
#include "engine/granular/PulsePatterns.h"

#include <gtest/gtest.h>

#include <set>

using namespace TS;

TEST (PulsePatterns, TableShape)
{
    ASSERT_EQ (pulsePatternCount(), 116);
    ASSERT_EQ (kPulsePatterns.size(), 116);

    std::set<std::string> seen;

    for (int i = 0; i < kPulsePatterns.size(); ++i)
    {
        const auto& p = kPulsePatterns[i];
        SCOPED_TRACE (i);

        EXPECT_GE (p.digits.size(), 2u);
        EXPECT_LE (p.digits.size(), 9u);
        // These checks let users of the table rely on 2 to 9 digits, a leading 1 and no other
        // characters.
        EXPECT_EQ (p.digits.find_first_not_of ("12"), std::string::npos);
        EXPECT_EQ (p.digits.front(), '1');
        EXPECT_TRUE (seen.insert (p.digits).second) << "duplicate " << p.digits;

        // Display: the same characters with single spaces between them.
        ASSERT_EQ (p.display.size(), 2 * p.digits.size() - 1);
        // Even positions hold digit c / 2 and odd ones a space, so "11212" becomes nine
        // characters.
        for (size_t c = 0; c < p.display.size(); ++c)
            EXPECT_EQ (p.display[c], c % 2 == 0 ? p.digits[c / 2] : ' ');

        // Comparing addresses shows that the lookup returns the table's own entry and not a copy.
        EXPECT_EQ (&pulsePattern (i), &p);
    }
}

TEST (PulsePatterns, SpotChecks)
{
    struct Case { int index; const char* digits; const char* display; };
    const Case cases[] = {
        { 0, "12", "1 2" },
        { 5, "11212", "1 1 2 1 2" },
        { 42, "112", "1 1 2" },
        { 43, "1112", "1 1 1 2" },
        { 59, "122222222", "1 2 2 2 2 2 2 2 2" },
        { 100, "1122122", "1 1 2 2 1 2 2" },
        { 114, "122", "1 2 2" },
        { 115, "12122", "1 2 1 2 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (pulsePattern (c.index).digits, c.digits);
        EXPECT_EQ (pulsePattern (c.index).display, c.display);
    }
}

TEST (PulsePatterns, ValueText)
{
    struct Case { double value; const char* text; };
    // The fraction is dropped first, so 115.9 still names the last entry, 115. From 116 upwards
    // the text is "Random", and negative values fall back to entry 0.
    const Case cases[] = {
        { 5.0, "1 1 2 1 2" },
        { 5.7, "1 1 2 1 2" },   // truncated, not rounded
        { 0.0, "1 2" },
        { 42.0, "1 1 2" },
        { 43.0, "1 1 1 2" },
        { 114.0, "1 2 2" },
        { 115.9, "1 2 1 2 2" },
        { 116.0, "Random" },
        { 116.5, "Random" },
        { 1.0e9, "Random" },
        { -0.5, "1 2" },
        { -3.0, "1 2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pulseValueText (c.value), juce::String (c.text)) << "value " << c.value;
}
