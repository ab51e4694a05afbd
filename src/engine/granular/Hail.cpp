/*
 * Splits time into chunks and decides at each chunk start which input plays, whether an earlier
 * chunk is replayed from a ring of recorded input, and which side is attenuated. Decisions come
 * from a digit pattern or a seeded generator, and each change can start its own crossfade. All
 * channels share the decisions, fade counters and write index, while the audio history is kept per
 * channel. This state runs on across blocks, so prepare must come first, with the sample rate that
 * process will receive.
 */
#include "Hail.h"
#include "BlockChannels.h"
#include "PulsePatterns.h"

#include <algorithm>
#include <cmath>

namespace TS
{

void Hail::prepare (int numChannels, int maximumBlockSize, double sampleRate)
{
    const int longestChunk = (int) std::ceil (sampleRate * 100.0 / 1000.0);
    // Room for the deepest recall at the longest chunk, 100 ms or 4800 samples at 48 kHz. Raising
    // the relayTime limit in process requires raising it here too, or recalls would wrap onto
    // newer audio.
    ringLength = std::max (1, maximumBlockSize) + kMaxFreezeDepth * std::max (1, longestChunk) + 4;

    history.resize ((size_t) std::clamp (numChannels, 1, kMaxChannels));

    for (auto& ring : history)
        ring.assign ((size_t) ringLength, 0.0f);

    state = HailState {};
    hailRandom.setSeed (kSeed);

    // Build the pattern table here, off the audio thread.
    (void) pulsePattern (0);
}

void Hail::process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2, juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const HailSettings& settings) noexcept
{
    const int L = ringLength;

    if (out.getNumChannels() == 0 || in1.getNumChannels() == 0 || in2.getNumChannels() == 0 || L < 1
        || history.empty() || numSamples <= 0)
        return;

    const BlockChannels io (in1, in2, out, kMaxChannels);
    const int C = io.numChannels;
    BlockChannels::clearFrom (out, C, numSamples);

    const float fs = (float) sampleRate;
    const auto& digits = pulsePattern (std::clamp (settings.pulseIndex, 0, pulsePatternCount() - 1)).digits;
    const int len = (int) digits.size();
    const int chunkLen = std::max (1, juce::roundToInt (fs * std::clamp (settings.relayTime, 1.0f, 100.0f) * 0.001f));
    // Capped at half a chunk so that, with steady settings, a fade ends before the next decision
    // can restart it.
    const int fadeLen = std::min (chunkLen / 2, juce::roundToInt (std::clamp (settings.relayCrossfade, 0.0f, 50.0f) * fs * 0.001f));
    const float v = std::clamp (settings.relayFreeze, 0.0f, 100.0f) / 100.0f;
    // Freeze sets both the chance of a replay and its reach: 10 % gives v = 0.1 and w = 5 chunks,
    // before the depth cap.
    const int w = juce::roundToInt (v * 50.0f);
    const int maxDepth = w > 0 ? std::min (w, kMaxFreezeDepth) : 1;
    const float s = std::clamp (settings.relayStereo * 0.01f, 0.0f, 1.0f);
    const bool panning = C >= 2 && s > 0.0f;

    const auto& a = io.in1;
    const auto& b = io.in2;
    const auto& y = io.out;
    float* ring[kMaxChannels] {};
    const int rings = (int) history.size();

    for (int c = 0; c < C; ++c)
        ring[c] = history[(size_t) std::min (c, rings - 1)].data();

    auto& st = state;
    auto& rng = hailRandom;
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    // Stores the length beside the counter because fadeLen may differ in a later block while this
    // fade still runs. With fadeLen 0 no fade starts and the change is immediate.
    auto startFade = [fadeLen] (int& remaining, int& length) noexcept
    {
        if (fadeLen > 0)
            remaining = length = fadeLen;
    };

    // Position of the sample recorded `depth` chunks before the current write position.
    auto recallIndex = [&] (int depth) noexcept
    {
        // The offset is fixed within a chunk, so the read point advances with the write index.
        // With L = 1000, writeIndex 100, chunkLen 300 and depth 1, r is -200 and wraps to 800. The
        // 64-bit product avoids overflow.
        const int r = (st.writeIndex - (int) (((juce::int64) chunkLen * depth) % L)) % L;
        return r < 0 ? r + L : r;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        // 1.-2. Chunk decisions.
        if (! st.started)
        {
            st.started = true;
            st.patternStep = 0;
            st.chunksElapsed = 0;
            // Current and previous choices start equal, so the first chunk has no fade; it also
            // never freezes, as nothing has been recorded yet.
            st.useIn2 = st.prevUseIn2 = settings.pulseRandom ? rng.nextBool() : digits[0] == '2';
            st.freezeDepth = st.prevFreezeDepth = 0;
            st.pan = st.prevPan = panning ? 2 * (int) rng.nextBool() - 1 : 0;
            st.chunkPos = 0;
        }
        else if (st.chunkPos >= chunkLen)
        {
            bool n;

            if (settings.pulseRandom)
            {
                n = rng.nextBool();
            }
            else
            {
                st.patternStep = (st.patternStep + 1) % len;
                n = digits[(size_t) st.patternStep] == '2';
            }

            if (n != st.useIn2)
            {
                st.prevUseIn2 = st.useIn2;
                st.useIn2 = n;
                startFade (st.sourceFadeRemaining, st.sourceFadeLength);
            }

            // Counts finished chunks so that, at a steady chunk length, a draw cannot reach back
            // before the first recorded sample: the second chunk can only recall depth 1.
            if (st.chunksElapsed < kMaxFreezeDepth)
                ++st.chunksElapsed;

            int d = 0;

            if (v > 0.0f && rng.nextFloat() < v)
            {
                const int k = std::min (st.chunksElapsed, maxDepth);
                if (k >= 1)
                    d = rng.nextInt (k) + 1;
            }

            // An unchanged depth keeps reading the ring contiguously across the chunk boundary, so
            // only a new depth needs a fade.
            if (d != st.freezeDepth)
            {
                st.prevFreezeDepth = st.freezeDepth;
                st.freezeDepth = d;
                startFade (st.freezeFadeRemaining, st.freezeFadeLength);
            }

            if (panning)
            {
                const int p = 2 * (int) rng.nextBool() - 1;

                if (p != st.pan)
                {
                    st.prevPan = st.pan;
                    st.pan = p;
                    startFade (st.panFadeRemaining, st.panFadeLength);
                }
            }

            st.chunkPos = 0;
        }

        // 3. Gains of this sample.
        const bool sourceFading = st.sourceFadeRemaining >= 1;
        float gOld = 0.0f, gNew = 1.0f;

        if (sourceFading)
        {
            // Equal-power crossfade: the angle runs from 0 towards pi / 2, so the squared gains
            // sum to 1. Halfway through, both gains are about 0.707.
            const float angle = (1.0f - (float) st.sourceFadeRemaining / (float) st.sourceFadeLength) * halfPi;
            gOld = std::cos (angle);
            gNew = std::sin (angle);
        }

        const bool freezeFading = st.freezeFadeRemaining >= 1;
        float fOld = 0.0f, fNew = 1.0f;

        if (freezeFading)
        {
            const float angle = (1.0f - (float) st.freezeFadeRemaining / (float) st.freezeFadeLength) * halfPi;
            fOld = std::cos (angle);
            fNew = std::sin (angle);
        }

        float g0 = 1.0f, g1 = 1.0f;

        if (C >= 2)
        {
            float q = (float) st.pan;

            if (st.panFadeRemaining > 0)
            {
                const float o = 1.0f - (float) st.panFadeRemaining / (float) st.panFadeLength;
                q = (float) st.prevPan * (1.0f - o) + (float) st.pan * o;
            }

            // Panning only attenuates the opposite side: with s = 0.5 and pan 1, channel 0 drops
            // to 0.5 and channel 1 stays at 1. Further channels are not panned.
            const float r = s * q;
            g0 = r > 0.0f ? 1.0f - r : 1.0f;
            g1 = r < 0.0f ? 1.0f + r : 1.0f;
        }

        const int liveIndex = st.writeIndex;
        const int recall = st.freezeDepth != 0 ? recallIndex (st.freezeDepth) : liveIndex;
        const int prevRecall = (freezeFading && st.prevFreezeDepth != 0) ? recallIndex (st.prevFreezeDepth) : liveIndex;

        // 4. Channels: the history records the current source before any crossfade.
        for (int c = 0; c < C; ++c)
        {
            const float a1 = a[c][i];
            const float a2 = b[c][i];
            const float x = st.useIn2 ? a2 : a1;
            float yy = x;

            if (sourceFading)
                yy = gOld * (st.prevUseIn2 ? a2 : a1) + gNew * x;

            float* h = ring[c];
            h[liveIndex] = x;

            // A live chunk takes the source-faded signal, while a frozen one bypasses it and reads
            // the ring. Recording goes on during a freeze, so later recalls return input rather
            // than replayed output.
            float u = st.freezeDepth == 0 ? yy : h[recall];

            if (freezeFading)
            {
                const float old = st.prevFreezeDepth == 0 ? yy : h[prevRecall];
                u = fOld * old + fNew * u;
            }

            y[c][i] = u * (c == 0 ? g0 : (c == 1 ? g1 : 1.0f));
        }

        // 5. Advance.
        st.writeIndex = st.writeIndex + 1 < L ? st.writeIndex + 1 : 0;

        // The counters step once per sample, after the channel loop, so every channel gets the
        // same gains.
        if (st.sourceFadeRemaining > 0) --st.sourceFadeRemaining;
        if (st.freezeFadeRemaining > 0) --st.freezeFadeRemaining;
        if (st.panFadeRemaining > 0)    --st.panFadeRemaining;

        // The chunk test uses >=, so a relayTime shortened mid-chunk can end the chunk at the next
        // sample.
        ++st.chunkPos;
    }
}

} // namespace TS
