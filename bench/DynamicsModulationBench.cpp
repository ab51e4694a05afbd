// Real-time factor of the whole processBlock for the dynamics and modulation modes at
// their heaviest settings (48 kHz, stereo, 512-sample blocks); ModeBench covers the
// defaults.

#include "BenchSupport.h"

#include <iterator>
#include <string>

using namespace TS::bench;

namespace
{
struct DynamicsModulationCase
{
    const char* label;
    std::vector<std::pair<const char*, float>> values;
};

const DynamicsModulationCase kDynamicsModulationCases[] = {
    { "Sidechain Duck threshold 50 depth 60", { { "mode", 12 }, { "scThreshold", 50 }, { "scDepth", 60 }, { "scAttack", 10 }, { "scRelease", 300 } } },
    { "Amplitude Follow threshold 20 depth 80", { { "mode", 13 }, { "scThreshold", 20 }, { "scDepth", 80 } } },
    { "AM with a 20 Hz LFO", { { "mode", 8 }, { "amLFORate", 20 }, { "amDepth", 70 } } },
    { "FM full depth, feedback 100, drive 200, smoothing 50, 50 ms", { { "mode", 7 }, { "fmDepth", 100 }, { "fmFeedback", 100 }, { "wsDrive", 200 }, { "wsSmoothing", 50 }, { "wsWindow", 50 } } },
};

void dynamicsModulationMode (benchmark::State& state)
{
    const auto& c = kDynamicsModulationCases[state.range (0)];
    timeProcessBlock (state, c.values);
    state.SetLabel (c.label);
}
} // namespace

BENCHMARK (dynamicsModulationMode)->DenseRange (0, (int) std::size (kDynamicsModulationCases) - 1);
