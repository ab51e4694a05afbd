#include "Scrub.h"

#include <algorithm>

namespace TS
{

void Scrub::prepare (int, int, double) {}

void Scrub::process (int, const float*, const float*, float* out, int numSamples, const ScrubSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
