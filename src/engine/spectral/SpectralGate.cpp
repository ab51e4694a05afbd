#include "SpectralGate.h"

#include <algorithm>

namespace TS
{

void SpectralGate::prepare (int, int, double) {}

void SpectralGate::update (int, int, double) {}

void SpectralGate::process (int, const float*, const float*, float* out, int numSamples, const SpectralGateSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
