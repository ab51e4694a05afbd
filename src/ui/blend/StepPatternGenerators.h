#pragma once

// The modulator's five random step-pattern generators ("walk", "pattern", "accent",
// "pulse", "curve") and the random cycle length, as functions of their draws.

#include "RandomDraws.h"

#include <array>

namespace TS
{

constexpr int kNumStepGenerators = 5;

/** Name of generator 0..4 ("walk", "pattern", "accent", "pulse", "curve"); "" otherwise. */
const char* stepGeneratorName (int generator) noexcept;

/** A generated pattern: which generator made it and the 16 step values, each rounded to two
    decimals and within [-1, 1]. */
struct GeneratedPattern
{
    int generator = 0;
    std::array<float, 16> steps {};
};

/** Draws the generator (nextInt(5)), then runs it. */
GeneratedPattern generateStepPattern (DrawSource& draws);
GeneratedPattern generateStepPattern (juce::Random& random);

/** Runs one generator 0..4 with its own draws (unrounded values). */
std::array<float, 16> runStepGenerator (int generator, DrawSource& draws);

/** A random modulator length and smoothing. */
struct GeneratedLength
{
    int barsIndex = 0;       // index into the bar counts 1, 2, 3, 4, 5, 6, 8, 12, 16
    int dividerIndex = 0;    // divider - 1; only 0..2 are drawn
    double smoothing = 100.0;
};

/** The bar counts of the bars choice, by index. */
extern const int kBarCounts[9];

/** The length draws: bars halve in likelihood per step up, dividers 1..3, a divider kept only
    for a fractional length (or on a coin flip under one bar), never more than 4 bars, and a
    smoothing of 100 unless a quarter-chance draw picks another. */
GeneratedLength generateLength (DrawSource& draws);
GeneratedLength generateLength (juce::Random& random);

} // namespace TS
