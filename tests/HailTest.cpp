/*
 * Renders audio through a Hail processor and compares the result with what its rules predict.
 * Simple inputs (constants, a ramp) have outputs that can be worked out by hand, while noise is
 * compared with a one-sample-at-a-time model. Both kinds of prediction replay the processor's
 * random numbers from the same seed, so they agree only while the draws come in the same order:
 * source, then freeze, then pan. The last tests cover the longest recall, repeatability after
 * prepare, inputs that must leave the output untouched, and allocation during processing.
 */
#include "support/AllocationCounter.h"
#include "support/BlockRender.h"
#include "support/TestSignals.h"
#include "engine/granular/Hail.h"
#include "engine/granular/PulsePatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace TS;
using TS::test::makeNoise;

namespace
{
using Buffer = juce::AudioBuffer<float>;

Buffer constant (int channels, int n, float value)
{
    Buffer b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);
    return b;
}

// in1 = in2 = the sample index: a recalled sample tells how far back it was recorded.
Buffer ramp (int channels, int n)
{
    // A float holds integers exactly up to 16777216, so the tests can compare recalled indices
    // with ==; the longest ramp used here is 96 * 120 = 11520 samples.
    Buffer b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, (float) i);
    return b;
}

// A pulse at or past pulsePatternCount() selects random mode, which is how the tests use 116. A
// negative pulse stays in pattern mode.
HailSettings hail (int pulse, float timeMs, float crossfadeMs, float freeze, float stereo)
{
    HailSettings s;
    s.pulseIndex = pulse;
    s.pulseRandom = pulse >= pulsePatternCount();
    s.relayTime = timeMs;
    s.relayCrossfade = crossfadeMs;
    s.relayFreeze = freeze;
    s.relayStereo = stereo;
    return s;
}

// Runs Hail over whole buffers in blocks whose sizes cycle through `blocks`.
Buffer render (Hail& h, const Buffer& in1, const Buffer& in2, int outChannels, double sr, const HailSettings& s,
               const std::vector<int>& blocks)
{
    return test::renderInBlocks (h, in1, in2, outChannels, sr, s, blocks);
}

// Each call builds a new Hail, so history, pattern position and random sequence start over.
// maxBlock must cover the largest entry of blocks.
Buffer renderPrepared (const Buffer& in1, const Buffer& in2, int outChannels, double sr, const HailSettings& s,
                       const std::vector<int>& blocks, int maxBlock = 512)
{
    Hail h;
    h.prepare (outChannels, maxBlock, sr);
    return render (h, in1, in2, outChannels, sr, s, blocks);
}

// Straight transcription of the Hail rules, one sample at a time, all in one go.
Buffer reference (const Buffer& in1, const Buffer& in2, int outChannels, double sr, int maxBlock, const HailSettings& st)
{
    const int n = in1.getNumSamples();
    // At most 8 channels are processed; further outputs keep the zeros from out.clear().
    const int C = std::min (outChannels, 8);
    // Room for the deepest recall, 50 chunks of 100 ms, plus one block and 4 samples. At 48 kHz
    // with maxBlock 1 that is 1 + 50 * 4800 + 4 = 240005, so a read 240000 samples back does not
    // lap the write position.
    const int L = maxBlock + 50 * (int) std::ceil (sr * 100 / 1000) + 4;
    std::vector<std::vector<float>> history ((size_t) C, std::vector<float> ((size_t) L, 0.0f));
    juce::Random rng;
    // Has to equal the seed Hail uses after prepare, otherwise every random choice below diverges
    // from the render.
    rng.setSeed (1579075565);
    Buffer out (outChannels, n);
    out.clear();

    const float fs = (float) sr;
    // The clamp turns index -3 into pattern 0. In random mode the digits are looked up but not
    // used.
    const std::string P = pulsePattern (std::clamp (st.pulseIndex, 0, 115)).digits;
    const int len = (int) P.size();
    const int chunkLen = std::max (1, (int) std::lround (fs * std::clamp (st.relayTime, 1.0f, 100.0f) * 0.001f));
    // Capping the fade at half a chunk means it has finished before the next boundary, so no fade
    // is restarted midway. With 4 ms chunks at 48 kHz (192 samples), a 50 ms crossfade shrinks
    // from 2400 to 96 samples.
    const int fadeLen = std::min (chunkLen / 2, (int) std::lround (std::clamp (st.relayCrossfade, 0.0f, 50.0f) * fs * 0.001f));
    const float v = std::clamp (st.relayFreeze, 0.0f, 100.0f) / 100.0f;
    // Freeze sets both the chance of a recall (v) and its greatest depth. Freeze 40 allows up to
    // 20 chunks; Freeze 0.5 rounds to 0, but a depth of 1 stays possible.
    const int w = (int) std::lround (v * 50);
    const int maxDepth = w > 0 ? std::min (w, 50) : 1;
    const float s = std::clamp (st.relayStereo * 0.01f, 0.0f, 1.0f);

    int writeIndex = 0, patternStep = 0, chunkPos = 0, chunksElapsed = 0;
    bool started = false, useIn2 = false, prevUseIn2 = false;
    int freezeDepth = 0, prevFreezeDepth = 0, pan = 0, prevPan = 0;
    int srcRem = 0, srcLen = 0, frzRem = 0, frzLen = 0, panRem = 0, panLen = 0;
    // In C++ the remainder of a negative number is negative or zero, hence the added L: with L =
    // 240005, index -240000 becomes 5.
    auto wrap = [L] (int i) { return ((i % L) + L) % L; };

    for (int i = 0; i < n; ++i)
    {
        if (! started)
        {
            // The first chunk makes no freeze draw because there is nothing to recall yet. It
            // draws the source only in random mode, and the pan only with two or more channels and
            // Stereo above 0.
            started = true;
            patternStep = 0;
            chunksElapsed = 0;
            useIn2 = prevUseIn2 = st.pulseRandom ? rng.nextBool() : P[0] == '2';
            freezeDepth = prevFreezeDepth = 0;
            pan = prevPan = (C >= 2 && s > 0) ? 2 * (rng.nextBool() ? 1 : 0) - 1 : 0;
            chunkPos = 0;
        }
        else if (chunkPos >= chunkLen)
        {
            bool nn;
            if (st.pulseRandom)
                nn = rng.nextBool();
            else
            {
                patternStep = (patternStep + 1) % len;
                nn = P[(size_t) patternStep] == '2';
            }
            // A fade starts only when the source really changes. With fadeLen 0 the counter stays
            // 0 and the switch is immediate.
            if (nn != useIn2) { prevUseIn2 = useIn2; useIn2 = nn; if (fadeLen > 0) srcRem = srcLen = fadeLen; }
            // Counts the finished chunks, up to 50. It limits the depth below, so a recall never
            // reaches back before the first sample.
            if (chunksElapsed < 50) chunksElapsed += 1;
            int d = 0;
            // At freeze 0 the short circuit skips the draw entirely. Otherwise one float is drawn
            // per chunk, and an int follows only if the recall succeeds; an extra or missing draw
            // would shift all later choices.
            if (v > 0 && rng.nextFloat() < v)
            {
                const int k = std::min (chunksElapsed, maxDepth);
                if (k >= 1) d = rng.nextInt (k) + 1;
            }
            // Drawing the same depth again needs no fade: the read position is a fixed distance
            // behind the write position and simply runs on.
            if (d != freezeDepth) { prevFreezeDepth = freezeDepth; freezeDepth = d; if (fadeLen > 0) frzRem = frzLen = fadeLen; }
            if (C >= 2 && s > 0)
            {
                const int p = 2 * (rng.nextBool() ? 1 : 0) - 1;
                if (p != pan) { prevPan = pan; pan = p; if (fadeLen > 0) panRem = panLen = fadeLen; }
            }
            chunkPos = 0;
        }

        const double halfPi = juce::MathConstants<double>::halfPi;
        double gOld = 0, gNew = 1, fOld = 0, fNew = 1, g0 = 1, g1 = 1;
        // Equal-power fade. On its first sample srcRem equals srcLen, so the angle is 0 and only
        // the old source sounds; halfway both gains are about 0.707.
        if (srcRem >= 1) { const double a = (1.0 - (double) srcRem / srcLen) * halfPi; gOld = std::cos (a); gNew = std::sin (a); }
        if (frzRem >= 1) { const double b = (1.0 - (double) frzRem / frzLen) * halfPi; fOld = std::cos (b); fNew = std::sin (b); }
        if (C >= 2)
        {
            // The pan moves linearly between sides, and each side only attenuates the opposite
            // channel. Stereo 30 with pan +1 gives g0 = 0.7 and g1 = 1.
            double q = pan;
            if (panRem > 0) { const double o = 1.0 - (double) panRem / panLen; q = prevPan * (1 - o) + pan * o; }
            const double r = s * q;
            g0 = r > 0 ? 1 - r : 1;
            g1 = r < 0 ? 1 + r : 1;
        }

        for (int c = 0; c < C; ++c)
        {
            // An input with fewer channels than the output repeats its last one, so a mono input
            // feeds every processed channel.
            const float a1 = in1.getSample (std::min (c, in1.getNumChannels() - 1), i);
            const float a2 = in2.getSample (std::min (c, in2.getNumChannels() - 1), i);
            const float x = useIn2 ? a2 : a1;
            double y = x;
            if (srcRem >= 1) y = gOld * (prevUseIn2 ? a2 : a1) + gNew * x;
            auto& hist = history[(size_t) c];
            // The ring stores the selected source without its crossfade. A recalled chunk
            // therefore contains the hard switch, while the live path plays the faded y.
            hist[(size_t) writeIndex] = x;
            double u = freezeDepth == 0 ? y : hist[(size_t) wrap (writeIndex - chunkLen * freezeDepth)];
            if (frzRem >= 1)
            {
                // The outgoing side keeps advancing at its previous depth during the fade; depth 0
                // means the live signal.
                const double old = prevFreezeDepth == 0 ? y : hist[(size_t) wrap (writeIndex - chunkLen * prevFreezeDepth)];
                u = fOld * old + fNew * u;
            }
            out.setSample (c, i, (float) (u * (c == 0 ? g0 : c == 1 ? g1 : 1.0)));
        }

        // Position and fade counters move once per sample, after the channel loop, so all channels
        // see the same values.
        writeIndex = (writeIndex + 1) % L;
        if (srcRem > 0) --srcRem;
        if (frzRem > 0) --frzRem;
        if (panRem > 0) --panRem;
        chunkPos += 1;
    }

    return out;
}

// Compares bytes, not values: 0.0 and -0.0 count as different, and NaNs with the same bits count
// as equal.
bool bitIdentical (const Buffer& a, const Buffer& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

//==============================================================================
TEST (Hail, DefaultPatternChunkSequence)
{
    // Pattern 5 "11212", 30 ms chunks, 15 ms crossfades at 48 kHz: chunks of 1440 samples
    // from in1, in1, in2, in1, in2, repeating, each switch a 720-sample crossfade.
    const int chunk = 1440, fade = 720, chunks = 12;
    const auto in1 = constant (2, chunk * chunks, 1.0f);
    const auto in2 = constant (2, chunk * chunks, -1.0f);
    const auto out = renderPrepared (in1, in2, 2, 48000, HailSettings {}, { 512 });
    const float sources[] = { 1, 1, -1, 1, -1 };
    const double halfPi = juce::MathConstants<double>::halfPi;

    for (int k = 0; k < chunks; ++k)
    {
        SCOPED_TRACE (k);
        const float now = sources[k % 5];
        // (k + 4) % 5 is the preceding step with wrap-around: for k = 5 it gives 4, the last
        // entry, -1. Chunk 0 has no predecessor and so no fade.
        const float before = k == 0 ? now : sources[(k + 4) % 5];
        const int t = k * chunk;

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* y = out.getReadPointer (ch);

            if (now == before)
            {
                for (int i = t; i < t + chunk; ++i)
                    ASSERT_EQ (y[i], now) << i;
                continue;
            }

            // The boundary sample still plays the old input; the fade ends after 720 samples.
            EXPECT_EQ (y[t], before);
            for (int j = 1; j < fade; ++j)
            {
                const double a = (double) j / fade * halfPi;
                ASSERT_NEAR (y[t + j], std::cos (a) * before + std::sin (a) * now, 1.0e-5) << t + j;
            }
            for (int i = t + fade; i < t + chunk; ++i)
                ASSERT_EQ (y[i], now) << i;
        }
    }
}

TEST (Hail, CrossfadeZeroSwitchesHard)
{
    const int n = 48000;
    const auto in1 = constant (2, n, 1.0f);
    const auto in2 = constant (2, n, -1.0f);

    for (int pulse : { 5, 0, 116 })
    {
        // 7 ms at 48 kHz is 336 samples. Freeze recalls whole chunks back, so switches inside
        // recalled material also land on multiples of 336.
        const auto out = renderPrepared (in1, in2, 2, 48000, hail (pulse, 7, 0, 60, 0), { 512 });
        int switches = 0;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (std::abs (out.getSample (0, i)), 1.0f) << i;
            if (i > 0 && out.getSample (0, i) != out.getSample (0, i - 1))
            {
                ++switches;
                ASSERT_EQ (i % 336, 0) << "switch off a chunk boundary at " << i;
            }
        }
        // Keeps the boundary check from passing on an output that hardly ever switches; the render
        // holds 142 full chunks.
        EXPECT_GT (switches, 20);
    }
}

TEST (Hail, RandomPulseFollowsTheSeededCoin)
{
    // Without freeze or panning the only draw is one nextBool per chunk, in order. A mono
    // output draws no pan numbers even at Stereo 100.
    const int chunk = 480, chunks = 40;
    const auto in1 = constant (1, chunk * chunks, 1.0f);
    const auto in2 = constant (1, chunk * chunks, -1.0f);

    for (float stereo : { 0.0f, 100.0f })
    {
        const auto out = renderPrepared (in1, in2, 1, 48000, hail (116, 10, 0, 0, stereo), { 512 });
        juce::Random coin;
        coin.setSeed (Hail::kSeed);

        // True selects in2, hence -1. The coin is drawn inside the expectation, so the loop must
        // visit every chunk once and in order.
        for (int k = 0; k < chunks; ++k)
            EXPECT_EQ (out.getSample (0, k * chunk + chunk / 2), coin.nextBool() ? -1.0f : 1.0f) << "chunk " << k;
    }
}

TEST (Hail, FreezeRecallsTheDrawnDepth)
{
    // Freeze 100: every chunk after the first is recalled from nextInt (min (elapsed, 50)) + 1
    // chunks back (the recall draw, nextFloat < 1, always succeeds). in1 = in2 = sample
    // index, so the output at a chunk's first sample names the chunk it came from.
    const int chunk = 96, chunks = 120;
    const auto in = ramp (1, chunk * chunks);
    const auto out = renderPrepared (in, in, 1, 48000, hail (0, 2, 0, 100, 0), { 512 });

    juce::Random rng;
    rng.setSeed (Hail::kSeed);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (out.getSample (0, chunk - 1), (float) (chunk - 1));   // the first chunk is live

    int deepest = 0;
    for (int k = 1; k < chunks; ++k)
    {
        // This draw cannot fail, but it must be consumed to keep rng in step with the processor
        // before the depth is drawn.
        ASSERT_LT (rng.nextFloat(), 1.0f);
        const int depth = rng.nextInt (std::min (k, 50)) + 1;
        deepest = std::max (deepest, depth);
        const int t = k * chunk;
        // For example, chunk 3 with depth 2 starts at sample 288 and must output 96, the start of
        // chunk 1.
        ASSERT_EQ (out.getSample (0, t), (float) (t - depth * chunk)) << "chunk " << k;
        ASSERT_EQ (out.getSample (0, t + chunk - 1), (float) (t + chunk - 1 - depth * chunk)) << "chunk " << k;
    }
    // From chunk 50 on, 70 chunks draw from the full range of 50, so a render that stays shallow
    // points to a wrong limit.
    EXPECT_GT (deepest, 40);
}

TEST (Hail, StereoHundredPansEachChunkToOneSide)
{
    // Per chunk one pan draw (after the source and freeze draws, here none): +1 silences
    // channel 0, -1 silences channel 1.
    const int chunk = 480, chunks = 40;
    const auto in1 = constant (2, chunk * chunks, 0.5f);
    // Both inputs are the same buffer, so the pattern's source switches cannot be heard and only
    // the pan changes the output.
    const auto out = renderPrepared (in1, in1, 2, 48000, hail (5, 10, 0, 0, 100), { 512 });
    juce::Random rng;
    rng.setSeed (Hail::kSeed);

    int left = 0;
    for (int k = 0; k < chunks; ++k)
    {
        const bool right = rng.nextBool();
        left += ! right;
        const int i = k * chunk + 7;
        EXPECT_EQ (out.getSample (0, i), right ? 0.0f : 0.5f) << "chunk " << k;
        EXPECT_EQ (out.getSample (1, i), right ? 0.5f : 0.0f) << "chunk " << k;
    }
    // Counts the chunks heard in channel 0; the bounds reject a pan that stays almost entirely on
    // one side.
    EXPECT_GT (left, 5);
    EXPECT_LT (left, chunks - 5);
}

TEST (Hail, MatchesReference)
{
    struct Case { HailSettings s; int outCh, in1Ch, in2Ch; double sr; int maxBlock; std::vector<int> blocks; };
    const Case cases[] = {
        { HailSettings {}, 2, 2, 2, 48000, 512, { 512 } },
        { hail (116, 12, 5, 0, 0), 2, 2, 2, 44100, 512, { 1, 511, 100 } },
        { hail (17, 5, 2.5f, 40, 0), 2, 2, 2, 48000, 256, { 256, 17 } },
        { hail (116, 3, 1.5f, 70, 55), 2, 2, 2, 96000, 512, { 333 } },
        { hail (2, 1, 0.4f, 100, 100), 2, 1, 2, 48000, 64, { 64 } },       // 1 ms chunks, mono in1
        { hail (-3, 4, 50, 100, 30), 3, 1, 1, 48000, 512, { 512 } },      // negative index, 3 outputs
        { hail (99, 9, 20, 100, 100), 1, 2, 2, 48000, 512, { 480 } },     // mono output: no panning
        { hail (60, 2, 1, 50, 80), 10, 2, 2, 22050, 512, { 300 } },       // channels 8 and 9 stay silent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "pulse " << c.s.pulseIndex << " time " << c.s.relayTime
                                           << " freeze " << c.s.relayFreeze << " out " << c.outCh);
        const int n = 30000;
        const auto in1 = makeNoise (c.in1Ch, n, 61, 0.8f);
        const auto in2 = makeNoise (c.in2Ch, n, 62, 0.6f);
        // The reference knows nothing of block sizes, so a match also shows that splitting the
        // input differently does not change the result.
        const auto got = renderPrepared (in1, in2, c.outCh, c.sr, c.s, c.blocks, c.maxBlock);
        const auto want = reference (in1, in2, c.outCh, c.sr, c.maxBlock, c.s);
        EXPECT_LT (test::maxAbsDifference (got, want), 2.0e-6f);
    }
}

TEST (Hail, LongestRecallStaysInTheRing)
{
    // Freeze 100 with 100 ms chunks recalls up to 50 chunks (5 s) back; run past that
    // point so every depth is reachable, with the ring at its smallest for the block size.
    const double sr = 48000;
    // 7 s is 70 chunks of 4800 samples. The full depth of 50 opens up at chunk 50, leaving 20
    // chunks that can use it.
    const int n = (int) sr * 7;
    const auto in1 = makeNoise (2, n, 71, 0.7f);
    const auto in2 = makeNoise (2, n, 72, 0.7f);
    const auto s = hail (116, 100, 10, 100, 60);

    Hail h;
    h.prepare (2, 1, sr);
    EXPECT_EQ (h.historyLength(), 1 + 50 * 4800 + 4);
    const auto out = render (h, in1, in2, 2, sr, s, { 1 });

    EXPECT_TRUE (test::allFinite (out));
    // cos + sin peaks at the square root of 2. A source fade inside a freeze fade can thus at most
    // double the 0.7 input, and panning only attenuates.
    EXPECT_LE (out.getMagnitude (0, n), 2.0f * 0.7f);   // two equal-power fades at most
    EXPECT_LT (test::maxAbsDifference (out, reference (in1, in2, 2, sr, 1, s)), 2.0e-6f);
}

TEST (Hail, RendersRepeatBitForBitAfterPrepare)
{
    const int n = 40000;
    const auto in1 = makeNoise (2, n, 81);
    const auto in2 = makeNoise (2, n, 82);

    for (const auto& s : { HailSettings {}, hail (116, 8, 3, 65, 70), hail (33, 2, 0, 100, 100) })
    {
        // The same object is prepared twice, so equality requires prepare to reset the history,
        // the counters and the random generator.
        Hail h;
        h.prepare (2, 512, 48000);
        const auto first = render (h, in1, in2, 2, 48000, s, { 512 });
        h.prepare (2, 512, 48000);
        const auto second = render (h, in1, in2, 2, 48000, s, { 512 });
        EXPECT_TRUE (bitIdentical (first, second));

        // Without a prepare the state runs on and the render differs.
        const auto third = render (h, in1, in2, 2, 48000, s, { 512 });
        if (s.relayFreeze > 0)
        {
            EXPECT_FALSE (bitIdentical (first, third));
        }
    }
}

TEST (Hail, EmptyInputWritesNothingAndSteadyStateAllocatesNothing)
{
    Hail h;
    h.prepare (2, 512, 48000);
    Buffer out (2, 512), none (0, 512);
    // The value 3 marks untouched output: it must survive both the call with a zero-channel input
    // and the call on an unprepared Hail.
    juce::FloatVectorOperations::fill (out.getWritePointer (0), 3.0f, 512);
    const auto noise = makeNoise (2, 512, 3);
    juce::dsp::AudioBlock<const float> x (noise.getArrayOfReadPointers(), 2, 512), empty (none.getArrayOfReadPointers(), 0, 512);
    juce::dsp::AudioBlock<float> o (out);

    h.process (empty, x, o, 512, 48000, HailSettings {});
    EXPECT_EQ (out.getSample (0, 100), 3.0f);

    Hail unprepared;
    unprepared.process (x, x, o, 512, 48000, HailSettings {});
    EXPECT_EQ (out.getSample (0, 100), 3.0f);

    // Runs one block before the counter exists, so only the repeated calls after it are counted.
    h.process (x, x, o, 512, 48000, hail (116, 1, 0.5f, 100, 100));

    if (test::ScopedAllocationCounter::isAvailable())
    {
        test::ScopedAllocationCounter counter;
        // Settings change on every block: chunk time goes from 1 to 50 ms, crossfade from 0 to
        // 24.5 ms, and from k = 39 (index 117) random mode takes over from the patterns.
        for (int k = 0; k < 50; ++k)
            h.process (x, x, o, 512, 48000, hail (k * 3, 1.0f + (float) k, 0.5f * (float) k, 100, 100));
        EXPECT_EQ (counter.count(), 0u);
    }
}
