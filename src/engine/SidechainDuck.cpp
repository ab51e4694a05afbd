/*
 * Fills the output with silence, reading neither the inputs nor the settings and keeping no state.
 */
#include "SidechainDuck.h"

#include <algorithm>

namespace TS
{

void SidechainDuck::prepare (int, int, double) {}

void SidechainDuck::process (int, const float*, const float*, float* out, int numSamples,
                      double, const DynamicsSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
