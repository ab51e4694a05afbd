#include "FilterBankKernel.h"

#include <cmath>

namespace TS
{

// Same walk and arithmetic as the vector kernels, written lane by lane: bands in
// groups of kFilterBankLaneWidth, each group over the whole chunk for both channels
// with its state held locally, adding into one partial sum per lane and sample. The
// vector kernels fuse the multiply-adds; this twin rounds each product (plain C++ on
// any CPU), which is the only difference between them.
void filterBankPairScalar (const FilterBankPairArgs& a) noexcept
{
    constexpr int W = kFilterBankLaneWidth;
    const auto& k = *a.coefficients;
    const int n = a.numSamples;

    for (int lane0 = 0; lane0 < a.numLanes; lane0 += W)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& s = *a.state[ch];
            const float* dc = a.carrierDelta[ch];
            const float* dm = a.modulatorDelta[ch];
            float* acc = a.partialSums[ch];

            for (int l = 0; l < W; ++l)
            {
                const int j = lane0 + l;
                const float a1 = k.a1[j], a2 = k.a2[j], gain = a.gain[j];
                float uc1 = s.carrierY1[j], uc2 = s.carrierY2[j];
                float um1 = s.modulatorY1[j], um2 = s.modulatorY2[j];
                float env = s.envelope[j];

                for (int i = 0; i < n; ++i)
                {
                    const float uc = (dc[i] - a2 * uc2) - a1 * uc1;
                    uc2 = uc1;
                    uc1 = uc;

                    const float um = (dm[i] - a2 * um2) - a1 * um1;
                    um2 = um1;
                    um1 = um;

                    const float am = std::abs (um);
                    env += (am - env) * (env < am ? a.attackCoef : a.releaseCoef);

                    const float v = env * gain;
                    float& row = acc[i * W + l];
                    row = lane0 == 0 ? v * uc : row + v * uc;
                }

                s.carrierY1[j] = uc1;
                s.carrierY2[j] = uc2;
                s.modulatorY1[j] = um1;
                s.modulatorY2[j] = um2;
                s.envelope[j] = env;
            }
        }
    }

    for (int ch = 0; ch < 2; ++ch)
        filterBankReduceRows (a.partialSums[ch], a.sum[ch], n);
}

void filterBankReduceRows (const float* acc, float* sum, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float* r = acc + i * kFilterBankLaneWidth;
        sum[i] = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    }
}

} // namespace TS
