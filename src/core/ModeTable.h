#pragma once

// The 25 blend modes, the 17 engine algorithms they map to, and the five dial
// slots of every algorithm. Constant data; every function here is pure and safe
// on any thread.

namespace TS
{

/** One row of the blend mode table. */
struct ModeRecord
{
    int id;                   // item identifier in the mode selector (1..25)
    const char* name;         // display name and "mode" choice item text
    int algorithm;            // engine algorithm 1..17
    int mathOp;               // math operator 1..9 for algorithm 4, else 1
    const char* category;     // section heading on the first row of a category, else nullptr
    int randomWeight;         // weight in the random mode pick
    const char* description;  // one sentence shown on the blend page
};

/** A dial of a mode: the parameter it edits and its short label; empty when paramId is null. */
struct DialSlot
{
    const char* paramId = nullptr;
    const char* label = nullptr;

    bool isEmpty() const noexcept { return paramId == nullptr; }
};

constexpr int kNumModes = 25;
constexpr int kNumAlgorithms = 17;
constexpr int kNumDialSlots = 5;

extern const ModeRecord kModeTable[kNumModes];

/** Engine algorithm numbers. */
enum Algorithm
{
    algoFftVocoder = 1,
    algoDistortedVocoder = 2,
    algoClassicVocoder = 3,
    algoMath = 4,
    algoSidechainDuck = 5,
    algoAmplitudeFollow = 6,
    algoFrequencySplice = 7,
    algoAmplitudeModulation = 8,
    algoFrequencyModulation = 9,
    algoSpectralGate = 10,
    algoPhaseSwap = 11,
    algoBinInterleave = 12,
    algoProbabilistic = 13,
    algoScrub = 14,
    algoHail = 15,
    algoRain = 16,
    algoCloud = 17
};

/** Math operators of algorithm 4. */
enum MathOp
{
    opMultiply = 1, opSubtract, opDivide, opMin, opMax, opXor, opAbsDifference, opSignMultiply, opAdd
};

/** The row's algorithm for modeIndex 0..24; 1 (FFT Vocoder) for any other index. */
int algorithmForMode (int modeIndex) noexcept;

/** The row's math operator for modeIndex 0..24; 1 for any other index. */
int mathOpForMode (int modeIndex) noexcept;

/** Dial slot 0..4 of an algorithm (and operator, for algorithm 4); empty outside the table. */
DialSlot dialSlot (int algorithm, int mathOp, int slot) noexcept;

/** Row index of the mode with this exact display name, or -1. */
int modeIndexForName (const char* name) noexcept;

/** Delay in samples the algorithm adds to the wet signal, for the vocoder resolution r:
    2^clamp(r, 3, 12) for algorithms 1, 10, 11, 12; 1024 for 9 and 14; 2048 for 7; else 0. */
int latencyForAlgorithm (int algorithm, int resolution) noexcept;

/** The largest value latencyForAlgorithm can return. */
constexpr int kMaxAlgorithmLatency = 4096;

} // namespace TS
