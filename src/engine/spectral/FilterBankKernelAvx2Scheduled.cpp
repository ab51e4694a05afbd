#include "FilterBankKernel.h"

namespace TS
{

void filterBankPairAvx2Scheduled (const FilterBankPairArgs& a) noexcept { filterBankPairAvx2 (a); }

bool filterBankScheduledAvailable() noexcept { return false; }

} // namespace TS
