// Real-time factor of the whole processBlock for Scrub, Probabilistic and Hail at their
// default settings and at their heaviest (48 kHz, stereo, 512-sample blocks).

#include "BenchSupport.h"

#include <string>

using namespace TS::bench;

namespace
{
// One benchmark row: parameter ids paired with plain values such as 200 or -100 rather than 0 to
// 1, and the label that identifies the row in the results.
struct StochasticCase
{
    const char* label;
    std::vector<std::pair<const char*, float>> values;
};

// A row's position is its benchmark argument, so inserting one renumbers those after it:
// stochasticMode/2 is "Probabilistic defaults" only while two rows precede it. The mode numbers
// are written out by hand and must follow any reordering of the modes.
const StochasticCase kStochasticCases[] = {
    { "Scrub defaults", { { "mode", 10 } } },
    { "Scrub scale 200", { { "mode", 10 }, { "scrubScale", 200 }, { "scrubBias", -100 }, { "scrubSmoothing", 50 } } },
    { "Probabilistic defaults", { { "mode", 11 } } },
    { "Probabilistic hold 0 stereo 100", { { "mode", 11 }, { "probHold", 0 }, { "probStereo", 100 } } },
    { "Probabilistic hold 0.2 crossfade 0.1", { { "mode", 11 }, { "probHold", 0.2f }, { "probStereo", 100 }, { "probCrossfade", 0.1f } } },
    { "Hail defaults", { { "mode", 23 } } },
    { "Hail freeze 100", { { "mode", 23 }, { "relayFreeze", 100 } } },
    { "Hail freeze 100 stereo 100 random 1 ms", { { "mode", 23 }, { "relayFreeze", 100 }, { "relayStereo", 100 }, { "relayPulse", 116 }, { "relayTime", 1 }, { "relayCrossfade", 0.5f } } },
};

void stochasticMode (benchmark::State& state)
{
    const auto& c = kStochasticCases[state.range (0)];
    timeProcessBlock (state, c.values);
    state.SetLabel (c.label);
}
} // namespace

// DenseRange includes both ends, hence the minus one: eight rows give arguments 0 to 7, and a new
// row is registered without touching this line.
BENCHMARK (stochasticMode)->DenseRange (0, (int) std::size (kStochasticCases) - 1);
