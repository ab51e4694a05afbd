#include "AmplitudeFollow.h"

#include <algorithm>

namespace TS
{

void AmplitudeFollow::prepare (int, int, double) {}

void AmplitudeFollow::process (int, const float*, const float*, float* out, int numSamples,
                      double, const DynamicsSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
