#include "PhaseSwap.h"

#include <algorithm>

namespace TS
{

void PhaseSwap::prepare (int, int, double) {}

void PhaseSwap::update (int, int, double) {}

void PhaseSwap::process (int, const float*, const float*, float* out, int numSamples, const PhaseSwapSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
