#include "BinInterleave.h"

#include <algorithm>

namespace TS
{

void BinInterleave::prepare (int, int, double) {}

void BinInterleave::update (int, int, double) {}

void BinInterleave::process (int, const float*, const float*, float* out, int numSamples, const BinInterleaveSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
