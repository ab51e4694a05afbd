#include "Cloud.h"
#include "BlockChannels.h"

#include <algorithm>
#include <cmath>

namespace TS
{

Cloud::BlockFigures Cloud::computeBlockFigures (double sampleRate, const CloudSettings& s) noexcept
{
    const double fs = sampleRate;
    BlockFigures f;

    f.grainLength = std::max (16, (int) std::lround (std::clamp ((double) s.granSize, 20.0, 500.0) * fs / 1000.0));
    f.density = std::pow (8.0, std::clamp ((double) s.granDensity / 100.0, 0.0, 1.0));
    f.interval = std::max ((double) f.grainLength / f.density, 1.0);
    f.norm = (float) (1.0 / std::sqrt (std::max (f.density * 0.5, 1.0)));
    f.spreadSamples = std::clamp ((double) s.granSpread / 100.0, 0.0, 1.0) * 500.0 * fs / 1000.0;
    f.p1 = std::clamp (0.5 - std::clamp ((double) s.granBias, -100.0, 100.0) / 200.0, 0.0, 1.0);
    f.semis = std::clamp ((double) s.granPitch, 0.0, 12.0);
    return f;
}

void Cloud::prepare (int numChannels, int maximumBlockSize, double sampleRate)
{
    const int block = std::max (1, maximumBlockSize);
    historyChannels = std::clamp (numChannels, 1, kMaxChannels);
    historyLength = block + (int) std::ceil (std::max (0.0, sampleRate) * 1000.0 / 1000.0) + 8;
    maxSegment = block;

    history1.assign ((size_t) historyChannels * (size_t) historyLength, 0.0f);
    history2.assign ((size_t) historyChannels * (size_t) historyLength, 0.0f);
    writeIndex = 0;

    grains.fill (CloudGrain {});
    spawnCounter = 1.0e9;
    cloudRandom.setSeed (kSeed);
}

void Cloud::spawn (const BlockFigures& fig) noexcept
{
    const auto freeSlot = std::find_if (grains.begin(), grains.end(), [] (const CloudGrain& g) { return ! g.active; });

    if (freeSlot == grains.end())
        return;

    auto& g = *freeSlot;
    const int G = fig.grainLength;

    g.active = true;
    g.fromIn2 = fig.p1 <= (double) cloudRandom.nextFloat();
    g.age = 0;
    g.length = G;
    g.rate = std::pow (2.0, (2.0 * (double) cloudRandom.nextFloat() - 1.0) * fig.semis / 12.0);

    const double r = cloudRandom.nextDouble();
    // A slowed grain drifts away from the present, a sped-up one closes in on it: keep the
    // first inside the history and the second at least 2 samples behind the write position.
    const double slowLimit = (double) historyLength - (g.rate < 1.0 ? (1.0 - g.rate) * G : 0.0) - 4.0;
    const double fastStart = (g.rate > 1.0 ? (g.rate - 1.0) * G : 0.0) + 2.0 + r * fig.spreadSamples;
    g.delay = std::min (slowLimit, fastStart);

    const double c = std::cos (juce::MathConstants<double>::twoPi / (double) G);
    g.oscPrevious = c;
    g.oscCurrent = 1.0;
    g.oscCoef = 2.0 * c;
}

// Renders samples [start, end) of the block. The history of the whole segment is written
// first. That is safe because the farthest read (a fully spread, octave-up grain of 500 ms)
// stays under sampleRate + 3 samples behind the present, while the ring holds a second plus
// a maximum block plus 8: no read within a segment of at most maxSegment samples meets a
// sample written later in the same segment.
void Cloud::renderSegment (const float* const* src1, const float* const* src2, float* const* dst,
                           int numChannels, int start, int end, float norm) noexcept
{
    const int count = end - start;
    const int L = historyLength;

    for (int c = 0; c < numChannels; ++c)
    {
        float* h1 = history1.data() + (size_t) c * (size_t) L;
        float* h2 = history2.data() + (size_t) c * (size_t) L;
        const int first = std::min (count, L - writeIndex);

        std::copy (src1[c] + start, src1[c] + start + first, h1 + writeIndex);
        std::copy (src2[c] + start, src2[c] + start + first, h2 + writeIndex);
        std::copy (src1[c] + start + first, src1[c] + end, h1);
        std::copy (src2[c] + start + first, src2[c] + end, h2);
    }

    for (int c = 0; c < numChannels; ++c)
        std::fill (dst[c] + start, dst[c] + end, 0.0f);

    for (auto& g : grains)
    {
        if (! g.active)
            continue;

        const float* hist = g.fromIn2 ? history2.data() : history1.data();
        int w = writeIndex;

        for (int j = start; j < end; ++j)
        {
            const double e = g.oscCurrent;
            g.oscCurrent = e * g.oscCoef - g.oscPrevious;
            g.oscPrevious = e;
            const double window = 0.5 - 0.5 * e;

            const int H = (int) g.delay;
            const double f = g.delay - (double) H;
            int a = w - H;
            if (a < 0)
                a += L;
            int b = a - 1;
            if (b < 0)
                b += L;

            for (int c = 0; c < numChannels; ++c)
            {
                const float* h = hist + (size_t) c * (size_t) L;
                dst[c][j] += ((1.0 - f) * h[a] + f * h[b]) * window;
            }

            if (++w == L)
                w = 0;

            g.delay += 1.0 - g.rate;

            if (++g.age >= g.length)
            {
                g.active = false;
                break;
            }
        }
    }

    for (int c = 0; c < numChannels; ++c)
        for (int j = start; j < end; ++j)
            dst[c][j] = std::tanh (dst[c][j] * norm);

    writeIndex = (writeIndex + count) % L;
}

void Cloud::process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2,
                     juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const CloudSettings& settings) noexcept
{
    if (out.getNumChannels() == 0 || in1.getNumChannels() == 0 || in2.getNumChannels() == 0 || historyLength < 1)
        return;

    numSamples = std::min ({ numSamples, (int) out.getNumSamples(), (int) in1.getNumSamples(), (int) in2.getNumSamples() });
    if (numSamples <= 0)
        return;

    const BlockChannels io (in1, in2, out, historyChannels);
    const int numChannels = io.numChannels;
    const auto& src1 = io.in1;
    const auto& src2 = io.in2;
    const auto& dst = io.out;

    const auto fig = computeBlockFigures (sampleRate, settings);

    // Grains are rendered a segment at a time, one grain after another in slot order; a
    // segment ends where the next spawn falls, so each sample sums the same grains in the
    // same order as a sample-by-sample pass would.
    int segmentStart = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        spawnCounter += 1.0;
        const bool spawnNow = spawnCounter >= fig.interval;

        if ((spawnNow || i - segmentStart == maxSegment) && i > segmentStart)
        {
            renderSegment (src1, src2, dst, numChannels, segmentStart, i, fig.norm);
            segmentStart = i;
        }

        if (spawnNow)
        {
            spawnCounter = std::min (fig.interval, spawnCounter - fig.interval);
            spawn (fig);
        }
    }

    renderSegment (src1, src2, dst, numChannels, segmentStart, numSamples, fig.norm);

    BlockChannels::clearFrom (out, numChannels, numSamples);
}

} // namespace TS
