#pragma once

#include <cmath>

namespace TS
{

/** Per-channel smoothing of the three output levels (wet, dry Audio 1, dry Audio 2):
    a change of more than 0.001 in any of them starts a 128-sample linear ramp from the
    previous targets. The first use after reset takes the levels directly. */
struct LevelRamp
{
    static constexpr int kLength = 128;

    float startFx = -1.0f, startSig1 = -1.0f, startSig2 = -1.0f;
    float targetFx = 0.0f, targetSig1 = 0.0f, targetSig2 = 0.0f;
    int remaining = 0;

    /** Takes this sample's desired levels and replaces them with the ramped ones. */
    void next (float& fx, float& s1, float& s2) noexcept
    {
        if (startFx < 0.0f)
        {
            startFx = targetFx = fx;
            startSig1 = targetSig1 = s1;
            startSig2 = targetSig2 = s2;
            return;
        }

        if (std::abs (fx - targetFx) > 0.001f || std::abs (s1 - targetSig1) > 0.001f
            || std::abs (s2 - targetSig2) > 0.001f)
        {
            startFx = targetFx;     targetFx = fx;
            startSig1 = targetSig1; targetSig1 = s1;
            startSig2 = targetSig2; targetSig2 = s2;
            remaining = kLength;
        }

        if (remaining > 0)
        {
            const int n = remaining--;
            const float a = 1.0f - (float) n / (float) kLength;
            fx = startFx + (targetFx - startFx) * a;
            s1 = startSig1 + (targetSig1 - startSig1) * a;
            s2 = startSig2 + (targetSig2 - startSig2) * a;
        }
        else
        {
            fx = targetFx;
            s1 = targetSig1;
            s2 = targetSig2;
        }
    }
};

} // namespace TS
