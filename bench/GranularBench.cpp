// Real-time factor of the whole processBlock in the grain modes Rain and Cloud at their
// default settings and at their heaviest (48 kHz, stereo, 512-sample blocks).

#include "BenchSupport.h"

using namespace TS::bench;

namespace
{
constexpr float kRainMode = 22.0f;
constexpr float kCloudMode = 24.0f;

constexpr auto run = timeProcessBlock;

void rainDefaults (benchmark::State& state)   { run (state, { { "mode", kRainMode } }); }
void rainHeaviest (benchmark::State& state)   { run (state, { { "mode", kRainMode }, { "starsRate", 100.0f }, { "starsFilter", 100.0f } }); }
// Every one of the 64 drops sounding: long decays at the highest rate, fully filtered and spread.
void rainFullPool (benchmark::State& state)   { run (state, { { "mode", kRainMode }, { "starsRate", 100.0f }, { "starsFilter", 100.0f },
                                                               { "starsDecay", 2000.0f }, { "starsSpread", 100.0f } }); }
// The same with the whole effects chain on, as the heaviest table times it.
void rainFullPoolEffects (benchmark::State& state) { run (state, { { "mode", kRainMode }, { "starsRate", 100.0f }, { "starsFilter", 100.0f },
                                                                    { "starsDecay", 2000.0f }, { "starsSpread", 100.0f },
                                                                    { "fxLowCut", 200.0f }, { "heat", 200.0f }, { "fxHiCut", 6000.0f },
                                                                    { "sig1Level", 50.0f }, { "sig2Level", 50.0f } }); }
void cloudDefaults (benchmark::State& state)  { run (state, { { "mode", kCloudMode } }); }
void cloudHeaviest (benchmark::State& state)  { run (state, { { "mode", kCloudMode }, { "granDensity", 100.0f }, { "granPitch", 12.0f } }); }
void cloudLongest (benchmark::State& state)   { run (state, { { "mode", kCloudMode }, { "granDensity", 100.0f }, { "granPitch", 12.0f },
                                                               { "granSize", 500.0f }, { "granSpread", 100.0f } }); }
} // namespace

BENCHMARK (rainDefaults);
BENCHMARK (rainHeaviest);
BENCHMARK (rainFullPool);
BENCHMARK (rainFullPoolEffects);
BENCHMARK (cloudDefaults);
BENCHMARK (cloudHeaviest);
BENCHMARK (cloudLongest);
