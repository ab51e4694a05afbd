#pragma once

#include "engine/spectral/FilterBankKernel.h"

namespace TS::bench
{

/** The one-channel AVX2 band loop the two-channel kernels replaced, for "before" rows;
    call only where filterBankAvx2Supported() is true. */
void filterBankSumAvx2Before (const FilterBankKernelArgs& args) noexcept;

} // namespace TS::bench
