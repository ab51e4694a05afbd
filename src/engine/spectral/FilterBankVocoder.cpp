#include "FilterBankVocoder.h"

#include <algorithm>

namespace TS
{

void FilterBankVocoder::prepare (int, int, double) {}

void FilterBankVocoder::update (int, int, double, const EngineSettings&) {}

void FilterBankVocoder::processClassic (int, const float*, const float*, float* out, int numSamples) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

void FilterBankVocoder::processDistorted (int, const float*, const float*, float* out, int numSamples, const EngineSettings&) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}

} // namespace TS
