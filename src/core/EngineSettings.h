#pragma once

// The per-block record of every value the engine reads. Built by the processor on
// the audio thread (on the stack, no allocation) and handed to BlendEngine by
// reference. All floats are raw parameter values in their natural units unless a
// field says otherwise.

namespace TS
{

struct VocoderSettings
{
    int resolution = 11;        // "resolution", truncated (0..12)
    float attackMs = 5.0f;      // "vocAttack", ms
    float releaseMs = 50.0f;    // "vocRelease", ms
    float hfEmphasisDb = 0.0f;  // "hfEmphasis", dB
    float drive = 0.5f;         // "vocDrive" x 0.01 (0..1)
};

struct FmSettings
{
    float depth = 50.0f;        // "fmDepth", %
    float feedback = 0.0f;      // "fmFeedback", %
};

struct MathSettings
{
    int op = 1;                 // operator 1..9 from the mode table
    float balance = 50.0f;      // "mathBalance", %
    float rectify = 0.0f;       // "mathRectify", %
    float tame = 100.0f;        // "mathTame", %
    float drive = 0.0f;         // "mathDrive", %
    float dcOffset = 0.0f;      // "mathDCOffset", %
    float tilt = 0.0f;          // "mathTilt", -100..100
};

struct DynamicsSettings
{
    float attack = 0.5f;        // "scAttack", ms
    float release = 5.0f;       // "scRelease", ms
    float threshold = 0.0f;     // "scThreshold", %
    float depth = 100.0f;       // "scDepth", %
};

struct SpliceSettings
{
    float fsCrossover = 1000.0f; // Hz
    float fsWidth = 0.0f;        // %
    float fsTilt = 0.0f;         // -100..100
    float fsLFORate = 0.0f;      // Hz
};

struct AmSettings
{
    float depth = 100.0f;       // "amDepth", %
    float dcOffset = 50.0f;     // "amDCOffset", %
    float lfoRate = 0.0f;       // "amLFORate", Hz
};

struct SpectralGateSettings
{
    float sgThreshold = 25.0f;
    float sgTilt = 0.0f;
    int resolution = 11;
};

struct PhaseSwapSettings
{
    float psAmount = 100.0f;
    float psTilt = 0.0f;
    int resolution = 11;
};

struct BinInterleaveSettings
{
    int chunk = 1;              // 1, 2, 4 or 8 bins
    float biTilt = 0.0f;
    int resolution = 11;
};

struct ProbabilisticSettings
{
    float probBias = 0.0f;
    float probHold = 5.0f;      // ms
    float probStereo = 100.0f;  // %
    float probCrossfade = 0.0f; // ms
};

struct WarpSettings
{
    float window = 10.0f;       // "wsWindow", ms
    float drive = 100.0f;       // "wsDrive", %
    float smoothing = 0.0f;     // "wsSmoothing", %
};

struct ScrubSettings
{
    float scrubScale = 50.0f;
    float scrubBias = 0.0f;
    float scrubSmoothing = 0.0f;
};

struct HailSettings
{
    int pulseIndex = 5;         // "relayPulse", rounded to the nearest integer
    bool pulseRandom = false;   // pulseIndex >= pulsePatternCount()
    float relayTime = 30.0f;    // ms
    float relayCrossfade = 15.0f; // ms
    float relayFreeze = 0.0f;   // %
    float relayStereo = 0.0f;   // %
};

struct RainSettings
{
    float starsDecay = 200.0f;  // ms
    float starsBias = 0.0f;
    float starsRate = 50.0f;
    float starsSpread = 0.0f;
    float starsFilter = 0.0f;
};

struct CloudSettings
{
    float granSize = 100.0f;    // ms
    float granDensity = 50.0f;
    float granBias = 0.0f;
    float granPitch = 0.0f;     // semitones
    float granSpread = 20.0f;
};

struct OutputSettings
{
    float fxLevel = 100.0f;     // %
    float sig1Level = 0.0f;     // %
    float sig2Level = 0.0f;     // %
    float fxLowCut = 20.0f;     // Hz
    float heat = 0.0f;          // %
    float fxHiCut = 8000.0f;    // Hz
    float clipCeilingDb = -0.3f;
    float outputVolDb = 0.0f;
};

struct MorphModulatorSettings
{
    bool enabled = false;
    float steps[16] = {};
    float smoothing = 0.0f;     // 0..1
    double phase = 0.0;         // cycles, 0 <= phase < 1 at the block start
    double phaseIncrement = 0.0; // cycles per sample
    float gate = 1.0f;          // re-entry gain 0..1
};

struct EngineSettings
{
    VocoderSettings vocoder;
    FmSettings fm;
    MathSettings math;
    DynamicsSettings dynamics;
    SpliceSettings splice;
    AmSettings am;
    SpectralGateSettings spectralGate;
    PhaseSwapSettings phaseSwap;
    BinInterleaveSettings binInterleave;
    ProbabilisticSettings probabilistic;
    WarpSettings warp;
    ScrubSettings scrub;
    HailSettings hail;
    RainSettings rain;
    CloudSettings cloud;
    OutputSettings output;
    MorphModulatorSettings morph;
};

} // namespace TS
