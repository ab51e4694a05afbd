#include "FilterBankKernel.h"

#include <cmath>

namespace TS
{

// Same walk as the vector kernel, written lane by lane: bands in groups of
// kFilterBankLaneWidth, each group over the whole chunk with its state held locally,
// adding into one partial sum per lane and sample; the lanes are summed at the end.
// b1 is zero in every band-pass of the bank, so its term is left out.
void filterBankSumScalar (const FilterBankKernelArgs& a) noexcept
{
    constexpr int W = kFilterBankLaneWidth;
    const auto& k = *a.coefficients;
    auto& s = *a.state;
    const int n = a.numSamples;
    float* acc = a.scratch;

    for (int lane0 = 0; lane0 < a.numLanes; lane0 += W)
    {
        float yc1[W], yc2[W], ym1[W], ym2[W], env[W];

        for (int l = 0; l < W; ++l)
        {
            yc1[l] = s.carrierY1[lane0 + l];
            yc2[l] = s.carrierY2[lane0 + l];
            ym1[l] = s.modulatorY1[lane0 + l];
            ym2[l] = s.modulatorY2[lane0 + l];
            env[l] = s.envelope[lane0 + l];
        }

        for (int i = 0; i < n; ++i)
        {
            const float c = a.carrier[i + 2], cx2 = a.carrier[i];
            const float m = a.modulator[i + 2], mx2 = a.modulator[i];
            float* row = acc + i * W;

            for (int l = 0; l < W; ++l)
            {
                const int j = lane0 + l;

                const float yc = k.b0[j] * c + k.b2[j] * cx2 - k.a2[j] * yc2[l] - k.a1[j] * yc1[l];
                yc2[l] = yc1[l];
                yc1[l] = yc;

                const float ym = k.b0[j] * m + k.b2[j] * mx2 - k.a2[j] * ym2[l] - k.a1[j] * ym1[l];
                ym2[l] = ym1[l];
                ym1[l] = ym;

                const float am = std::abs (ym);
                env[l] += (am - env[l]) * (am > env[l] ? a.attackCoef : a.releaseCoef);

                float v = env[l] * yc * k.hfGain[j];
                if (a.normalise)
                    v *= k.invQ[j];

                row[l] = (lane0 == 0 ? 0.0f : row[l]) + v;
            }
        }

        for (int l = 0; l < W; ++l)
        {
            s.carrierY1[lane0 + l] = yc1[l];
            s.carrierY2[lane0 + l] = yc2[l];
            s.modulatorY1[lane0 + l] = ym1[l];
            s.modulatorY2[lane0 + l] = ym2[l];
            s.envelope[lane0 + l] = env[l];
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const float* row = acc + i * W;
        float total = 0.0f;

        for (int l = 0; l < W; ++l)
            total += row[l];

        a.sum[i] = total;
    }
}

} // namespace TS
