#include "AmplitudeModulation.h"

#include <algorithm>

namespace TS
{

void AmplitudeModulation::prepare (int, int, double) {}

void AmplitudeModulation::process (int, const float*, const float*, float* out, int numSamples,
                      double, const AmSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
