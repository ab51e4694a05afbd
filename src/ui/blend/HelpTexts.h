#pragma once

// The help sentences the blend page appends to a dial's status text.

namespace TS
{

/** One help row: a parameter ID and the sentence shown after its value text. */
struct HelpText
{
    const char* paramId;
    const char* text;
};

constexpr int kNumHelpTexts = 63;

extern const HelpText kHelpTexts[kNumHelpTexts];

/** The help sentence of a parameter ID (exact, case-sensitive match, first row wins);
    "" for an ID without one (the output volume and clip ceiling dials) or nullptr. Pure. */
const char* helpTextFor (const char* paramId) noexcept;

} // namespace TS
