#include "FftVocoder.h"

#include <algorithm>

namespace TS
{

void FftVocoder::prepare (int, int, double) {}

void FftVocoder::update (int, int, double, const EngineSettings&) {}

void FftVocoder::process (int, const float*, const float*, float* out, int numSamples) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
