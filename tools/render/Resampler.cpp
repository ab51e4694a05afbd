/*
 * Converts a buffer to another sample rate by computing each output sample as a weighted sum of
 * nearby input samples. The weights are a low-pass sinc shaped by a window; besselI0() serves only
 * to fill the window table, which is then read for every channel.
 */
#include "Resampler.h"

#include <cmath>
#include <vector>

namespace TS::render
{

namespace
{
// Sums a power series in which each term is the last one times (x / 2k) squared: x = 2 gives 1 + 1
// + 0.25 + 0.028 and so on, until a term is negligible.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}
} // namespace

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    if (fromRate == toRate || input.getNumSamples() == 0)
        return input;

    constexpr int halfTaps = 32;
    constexpr double beta = 8.6;
    const double step = fromRate / toRate;              // input samples per output sample
    const double cutoff = std::min (1.0, toRate / fromRate) * 0.97; // relative to the input Nyquist
    const int inLength = input.getNumSamples();
    const int outLength = (int) std::ceil (inLength / step);
    const double i0Beta = besselI0 (beta);
    // A lower target rate widens the kernel to match its lower cutoff: 96000 to 48000 gives cutoff
    // 0.485 and support of about 66.
    const double support = halfTaps / cutoff;            // kernel half-width in input samples

    // Kaiser window tabulated over |r| in [0, 1], read with linear interpolation.
    constexpr int tableSize = 4096;
    // The entry at tableSize + 1 lets the interpolation read j + 1 even when |t - k| equals
    // support and j is tableSize.
    std::vector<double> windowTable (tableSize + 2);
    for (int j = 0; j <= tableSize + 1; ++j)
    {
        const double r = std::min (1.0, (double) j / tableSize);
        windowTable[(size_t) j] = besselI0 (beta * std::sqrt (1.0 - r * r)) / i0Beta;
    }

    juce::AudioBuffer<float> output (input.getNumChannels(), outLength);

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        const float* in = input.getReadPointer (ch);
        float* out = output.getWritePointer (ch);

        for (int i = 0; i < outLength; ++i)
        {
            const double t = i * step;
            const int first = (int) std::ceil (t - support), last = (int) std::floor (t + support);
            double acc = 0.0;

            for (int k = std::max (first, 0); k <= std::min (last, inLength - 1); ++k)
            {
                const double x = (t - k) * cutoff;
                const double pos = std::abs (t - k) / support * tableSize;
                const int j = std::min ((int) pos, tableSize);
                const double window = windowTable[(size_t) j] + (pos - j) * (windowTable[(size_t) j + 1] - windowTable[(size_t) j]);
                const double sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
                // The factor cutoff keeps the level: a lower cutoff widens the sinc, and the
                // weights would otherwise add up to about 1 / cutoff.
                acc += in[k] * cutoff * sinc * window;
            }

            out[i] = (float) acc;
        }
    }

    return output;
}

} // namespace TS::render
