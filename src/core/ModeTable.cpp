#include "ModeTable.h"

#include <algorithm>
#include <cstring>

namespace TS
{

const ModeRecord kModeTable[kNumModes] = {
    { 1, "Classic Vocoder", 3, 1, "Spectral", 4, "Analogue-style vocoder. Imprints Audio 1's spectral shape onto Audio 2 with an organic character." },
    { 2, "FFT Vocoder", 1, 1, nullptr, 4, "Imprints Audio 1's spectral shape onto Audio 2. The classic vocal-on-pad effect with fine detail." },
    { 3, "Distorted Vocoder", 2, 1, nullptr, 4, "Vocoder driven into saturation. Grittier and more aggressive than Classic, with bit-crushed robot vocals." },
    { 4, "Frequency Splice", 7, 1, nullptr, 2, "Stitches Audio 1's lows with Audio 2's highs. Borrow the bass of one sound and the air of another." },
    { 5, "Spectral Gate", 10, 1, nullptr, 2, "Audio 2 gates Audio 1: you only hear Audio 1 at the frequencies where Audio 2 is loud enough." },
    { 6, "Phase Swap", 11, 1, nullptr, 2, "Keeps Audio 1's tonal balance but adopts Audio 2's timing and stereo positioning." },
    { 7, "Bin Interleave", 12, 1, nullptr, 2, "Alternates between Audio 1 and Audio 2 across groups of frequencies for a comb-like blend." },
    { 22, "Frequency Modulation (FM)", 9, 1, "Modulation", 4, "Audio 1 modulates Audio 2's pitch. From subtle vibrato to dramatic, FM-synth-style frequency warping." },
    { 9, "Amplitude Modulation (AM)", 8, 1, nullptr, 2, "Audio 1 controls Audio 2's loudness. Tremolo and pumping shapes without the metallic ring-mod tone." },
    { 8, "Ring Modulation (RM)", 4, 1, nullptr, 2, "Multiplies the two signals. The classic metallic, clangorous ring-mod effect." },
    { 23, "Scrub", 14, 1, nullptr, 2, "Audio 2's level scrubs through Audio 1's recent history for a granular time-warping effect." },
    { 12, "Probabilistic", 13, 1, "Stochastic", 2, "Each sample is either Audio 1 or Audio 2, never a mix, picked by a coin flip weighted by loudness." },
    { 13, "Sidechain Duck", 5, 1, "Dynamics", 2, "Audio 1 ducks Audio 2: the louder Audio 1 gets, the more Audio 2 is pushed down. Classic kick-on-bass." },
    { 14, "Amplitude Follow", 6, 1, nullptr, 2, "Imprints Audio 1's loudness shape onto Audio 2. Audio 2 plays in the rhythm of Audio 1." },
    { 17, "Min", 4, 4, "Math", 1, "Picks the smaller of the two samples. Tends to feel quieter and smoother than either source alone." },
    { 18, "Max", 4, 5, nullptr, 1, "Picks the larger of the two samples. Loud content from either input dominates, so the result feels denser." },
    { 24, "Add", 4, 9, nullptr, 1, "A simple sum of Audio 1 and Audio 2, just like a regular mix. Drive and Tilt pre-shape each input first." },
    { 15, "Subtract", 4, 2, nullptr, 1, "Audio 1 minus Audio 2. Cancels what they share and emphasises what is unique to each." },
    { 19, "Absolute Difference", 4, 7, nullptr, 1, "Absolute difference between the two signals. Like Subtract, but with a buzzy, octave-up character." },
    { 16, "Divide", 4, 3, nullptr, 1, "Audio 1 divided by Audio 2. Volatile and crest-heavy with sharp peaks where Audio 2 dips toward zero." },
    { 20, "Sign Multiply", 4, 8, nullptr, 1, "Audio 1's level with Audio 2's polarity. Audio 2 acts as a polarity flipper for Audio 1." },
    { 21, "XOR", 4, 6, nullptr, 1, "Bitwise XOR of the two signals. Crunchy, glitchy and unpredictable: the most aggressive math operator." },
    { 10, "Rain", 16, 1, "Granular", 2, "Scatters short grains of Audio 1 and Audio 2 like raindrops. From sparse drips to a dense granular shower." },
    { 11, "Hail", 15, 1, nullptr, 2, "Switches rhythmically between Audio 1 and Audio 2 in a repeating pulse pattern. Freeze recalls earlier chunks for stutter effects." },
    { 25, "Cloud", 17, 1, nullptr, 2, "Weaves a continuous cloud of small grains drawn from Audio 1 and Audio 2, each grain at its own random pitch." },
};

namespace
{
using Slots = DialSlot[kNumDialSlots];

const Slots kVocoderSlots      { { "resolution", "Resolution" }, { "vocAttack", "Attack" }, { "vocRelease", "Release" }, { "hfEmphasis", "HF Emphasis" }, {} };
const Slots kDistortedSlots    { { "resolution", "Resolution" }, { "vocAttack", "Attack" }, { "vocRelease", "Release" }, { "vocDrive", "Drive" }, { "hfEmphasis", "HF Emphasis" } };
const Slots kMultiplySlots     { { "mathTilt", "Tilt" }, { "mathDrive", "Drive" }, { "mathDCOffset", "DC Offset" }, { "mathRectify", "Rectify" }, {} };
const Slots kTameSlots         { { "mathBalance", "Balance" }, { "mathTilt", "Tilt" }, { "mathDrive", "Drive" }, { "mathRectify", "Rectify" }, { "mathTame", "Tame" } };
const Slots kMathSlots         { { "mathBalance", "Balance" }, { "mathTilt", "Tilt" }, { "mathDrive", "Drive" }, { "mathRectify", "Rectify" }, {} };
const Slots kDynamicsSlots     { { "scAttack", "Attack" }, { "scRelease", "Release" }, { "scThreshold", "Threshold" }, { "scDepth", "Depth" }, {} };
const Slots kSpliceSlots       { { "fsCrossover", "Crossover" }, { "fsWidth", "Width" }, { "fsTilt", "Tilt" }, { "fsLFORate", "LFO Rate" }, {} };
const Slots kAmSlots           { { "amDepth", "Depth" }, { "amDCOffset", "DC Offset" }, { "amLFORate", "LFO Rate" }, {}, {} };
const Slots kFmSlots           { { "fmDepth", "Depth" }, { "fmFeedback", "Feedback" }, { "wsWindow", "Window" }, { "wsDrive", "Drive" }, { "wsSmoothing", "Smoothing" } };
const Slots kGateSlots         { { "resolution", "Resolution" }, { "sgThreshold", "Threshold" }, { "sgTilt", "Tilt" }, {}, {} };
const Slots kPhaseSwapSlots    { { "resolution", "Resolution" }, { "psAmount", "Amount" }, { "psTilt", "Tilt" }, {}, {} };
const Slots kInterleaveSlots   { { "resolution", "Resolution" }, { "biChunk", "Chunk" }, { "biTilt", "Tilt" }, {}, {} };
const Slots kProbSlots         { { "probBias", "Bias" }, { "probHold", "Hold" }, { "probCrossfade", "Crossfade" }, { "probStereo", "Stereo" }, {} };
const Slots kScrubSlots        { { "scrubScale", "Scale" }, { "scrubBias", "Bias" }, { "scrubSmoothing", "Smoothing" }, {}, {} };
const Slots kHailSlots         { { "relayPulse", "Pulse" }, { "relayTime", "Time" }, { "relayCrossfade", "Crossfade" }, { "relayFreeze", "Freeze" }, { "relayStereo", "Stereo" } };
const Slots kRainSlots         { { "starsRate", "Rate" }, { "starsDecay", "Decay" }, { "starsBias", "Bias" }, { "starsSpread", "Spread" }, { "starsFilter", "Filter" } };
const Slots kCloudSlots        { { "granSize", "Size" }, { "granDensity", "Density" }, { "granBias", "Bias" }, { "granPitch", "Pitch" }, { "granSpread", "Spread" } };

const Slots* slotsFor (int algorithm, int mathOp) noexcept
{
    switch (algorithm)
    {
        case algoFftVocoder:          return &kVocoderSlots;
        case algoDistortedVocoder:    return &kDistortedSlots;
        case algoClassicVocoder:      return &kVocoderSlots;
        case algoMath:
            if (mathOp == opMultiply) return &kMultiplySlots;
            if (mathOp == opDivide || mathOp == opXor || mathOp == opSignMultiply) return &kTameSlots;
            return &kMathSlots;
        case algoSidechainDuck:
        case algoAmplitudeFollow:     return &kDynamicsSlots;
        case algoFrequencySplice:     return &kSpliceSlots;
        case algoAmplitudeModulation: return &kAmSlots;
        case algoFrequencyModulation: return &kFmSlots;
        case algoSpectralGate:        return &kGateSlots;
        case algoPhaseSwap:           return &kPhaseSwapSlots;
        case algoBinInterleave:       return &kInterleaveSlots;
        case algoProbabilistic:       return &kProbSlots;
        case algoScrub:               return &kScrubSlots;
        case algoHail:                return &kHailSlots;
        case algoRain:                return &kRainSlots;
        case algoCloud:               return &kCloudSlots;
        default:                      return nullptr;
    }
}
} // namespace

int algorithmForMode (int modeIndex) noexcept
{
    return (modeIndex >= 0 && modeIndex < kNumModes) ? kModeTable[modeIndex].algorithm : algoFftVocoder;
}

int mathOpForMode (int modeIndex) noexcept
{
    return (modeIndex >= 0 && modeIndex < kNumModes) ? kModeTable[modeIndex].mathOp : 1;
}

DialSlot dialSlot (int algorithm, int mathOp, int slot) noexcept
{
    if (slot < 0 || slot >= kNumDialSlots)
        return {};

    if (auto* slots = slotsFor (algorithm, mathOp))
        return (*slots)[slot];

    return {};
}

int modeIndexForName (const char* name) noexcept
{
    if (name == nullptr)
        return -1;

    for (int i = 0; i < kNumModes; ++i)
        if (std::strcmp (kModeTable[i].name, name) == 0)
            return i;

    return -1;
}

int latencyForAlgorithm (int algorithm, int resolution) noexcept
{
    switch (algorithm)
    {
        case algoFftVocoder:
        case algoSpectralGate:
        case algoPhaseSwap:
        case algoBinInterleave:       return 1 << std::clamp (resolution, 3, 12);
        case algoFrequencyModulation:
        case algoScrub:               return 1024;
        case algoFrequencySplice:     return 2048;
        default:                      return 0;
    }
}

} // namespace TS
