/*
 * Shapes two inputs by tilt, balance and saturation, combines each sample pair with one selected
 * operator, then trims, soft-limits and partly rectifies the result. Coefficients are computed
 * once per call, so settings hold for the whole block. The low-pass states persist per channel
 * between calls, so prepare must size them before process indexes them.
 */
#include "MathModes.h"
#include "core/ModeTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TS
{

void MathModes::prepare (int numChannels)
{
    states.assign ((size_t) std::max (1, numChannels), ChannelState {});
}

namespace
{
int16_t toInt16 (float x) noexcept
{
    // Scale, clamp, then truncate toward zero.
    return (int16_t) std::clamp (x * 32767.0f, -32768.0f, 32767.0f);
}
} // namespace

float MathModes::applyOperator (int op, float a, float b, float k) noexcept
{
    switch (op)
    {
        case opMultiply:      return (k + a) * b;
        case opSubtract:      return a - b;
        case opDivide:
        {
            // Keeps the divisor at least 0.001 from zero, with zero counted as positive: 0.5 / 0
            // becomes 500, which the clamp turns into 1.
            const float bSafe = std::abs (b) >= 0.001f ? b : (b == 0.0f ? 0.001f : std::copysign (0.001f, b));
            return std::clamp (a / bSafe, -1.0f, 1.0f);
        }
        case opMin:           return std::min (b, a);
        case opMax:           return std::max (b, a);
        case opXor:
        {
            const auto bits = (int16_t) (toInt16 (a) ^ toInt16 (b));
            return (float) bits / 32767.0f;
        }
        case opAbsDifference: return std::abs (a - b);
        case opSignMultiply:  return b >= 0.0f ? a : -a;
        case opAdd:           return a + b;
        default:              return 0.0f;
    }
}

void MathModes::process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                         double sampleRate, const MathSettings& s) noexcept
{
    auto& st = states[(size_t) ch];

    const int op = s.op;
    // Balance 50 gives both inputs weight 1; balance 0 doubles in1 and silences in2.
    const float w1 = 2.0f * (1.0f - s.balance / 100.0f);
    const float w2 = 2.0f * s.balance / 100.0f;
    const bool tames = op == opDivide || op == opXor || op == opSignMultiply;
    // d is the output ceiling: tame 100 lowers it to 0.15 for these three operators.
    const float d = tames ? 1.0f - std::clamp (s.tame / 100.0f, 0.0f, 1.0f) * 0.85f : 1.0f;
    const float f = std::clamp (s.drive / 100.0f, 0.0f, 1.0f);
    const float G = std::pow (10.0f, 30.0f * f / 20.0f);
    const float T = op == opMultiply ? std::pow (10.0f, -20.0f * f / 20.0f)
                                     : std::pow (10.0f, -10.0f * f / 20.0f);
    const float t = std::clamp (s.tilt / 100.0f, -1.0f, 1.0f);
    const bool tilted = std::abs (t) > 0.0001f;
    const bool driven = s.drive > 0.0f;
    const float r = (float) std::exp (-4398.23 / std::max (sampleRate, 1.0));
    const float k = std::clamp (s.dcOffset / 100.0f, 0.0f, 1.0f);
    const bool rectified = s.rectify > 0.0f;
    const float q = s.rectify / 100.0f;

    float L1 = st.lowpass1, L2 = st.lowpass2;

    for (int i = 0; i < numSamples; ++i)
    {
        float x1 = in1[i], x2 = in2[i];
        // Updated even without tilt, so the filters are current when tilt is turned on.
        L1 = x1 * (1.0f - r) + r * L1;
        L2 = x2 * (1.0f - r) + r * L2;

        if (tilted)
        {
            // x - 2L is highs minus lows: t = 1 leaves 2(x1 - L1) of in1 but 2 x L2 of in2.
            x1 = x1 + t * (x1 - 2.0f * L1);
            x2 = x2 - t * (x2 - 2.0f * L2);
        }

        float a = w1 * x1, b = w2 * x2;

        if (driven)
        {
            a = std::tanh (G * a);
            b = std::tanh (G * b);
        }

        const float y = applyOperator (op, a, b, k);
        // Dividing by d inside the tanh keeps the small-signal gain at T whatever the ceiling.
        const float z = d * std::tanh (y * T / d);
        // At rectify 50, z = -0.4 becomes -0.2; positive values pass unchanged.
        out[i] = rectified ? q * std::max (z, 0.0f) + (1.0f - q) * z : z;
    }

    st.lowpass1 = L1;
    st.lowpass2 = L2;
}

} // namespace TS
