#include "FrequencySplice.h"

#include <algorithm>

namespace TS
{

void FrequencySplice::prepare (int, int, double) {}

void FrequencySplice::update (int, double, const SpliceSettings&) {}

void FrequencySplice::process (int, const float*, const float*, float* out, int numSamples, const SpliceSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
