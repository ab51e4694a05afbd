#include "FrequencyModulation.h"

#include <algorithm>

namespace TS
{

void FrequencyModulation::prepare (int, int, double) {}

void FrequencyModulation::process (int, const float*, const float*, float* out, int numSamples, double, const FmSettings&, const WarpSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
