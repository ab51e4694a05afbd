/*
 * Checks two audio algorithms fed by two inputs. One picks between the inputs by random draws
 * weighted by loudness; the other moves a read head through a 2048-sample ring at a speed set by
 * the second input. Per-sample models hold the same rules, and the real classes run over long
 * signals in mixed block sizes and are compared with them. Other tests use constant or silent
 * inputs, so that the output itself shows what was read. Comparison with the random model needs
 * the same seed and the same order of draws, so the seed is set between prepare and rendering.
 */
#include "support/AllocationCounter.h"
#include "support/BlockRender.h"
#include "support/TestSignals.h"
#include "core/ModeTable.h"
#include "engine/granular/Probabilistic.h"
#include "engine/granular/Scrub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TS;
using TS::test::makeNoise;

namespace
{
using Buffer = juce::AudioBuffer<float>;

// perChannel is indexed without a check, so it needs at least one value for each channel.
Buffer constant (int channels, int n, std::vector<float> perChannel)
{
    Buffer b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), perChannel[(size_t) ch], n);
    return b;
}

// Runs Probabilistic over whole buffers in blocks whose sizes cycle through `blocks`.
Buffer renderProbabilistic (Probabilistic& p, const Buffer& in1, const Buffer& in2, int outChannels, double sr,
                            const ProbabilisticSettings& s, const std::vector<int>& blocks)
{
    return test::renderInBlocks (p, in1, in2, outChannels, sr, s, blocks);
}

// Straight transcription of the Probabilistic rules, one sample at a time.
struct ProbabilisticReference
{
    // hold counts the samples left until the next decision, and fadeFromIn2 names the input being
    // left. fadeLength may stay 0, because the division by it happens only while fadeRemaining is
    // above 0.
    struct Ch { bool useIn2 = false; int hold = 0; bool independent = false; bool fadeFromIn2 = false; int fadeRemaining = 0, fadeLength = 0; };

    Buffer render (const Buffer& in1, const Buffer& in2, int outChannels, double sr, const ProbabilisticSettings& s, juce::int64 seed)
    {
        // One generator serves all channels. One draw more, or two draws swapped, would shift
        // every later decision away from the sequence of the class under test.
        juce::Random rng (seed);
        const int n = in1.getNumSamples();
        // Channels past the eighth get no state and are not rendered, so the clear below decides
        // what they contain.
        const int C = std::min (outChannels, 8);
        std::vector<Ch> st ((size_t) C);
        Buffer out (outChannels, n);
        out.clear();

        // Milliseconds become samples by rounding: 5 ms at 48000 is 240, and 1.3 ms at 96000 is
        // 124.8, so 125. A result of 0 means a decision on every sample.
        const int hold = (int) std::round (std::clamp ((double) s.probHold, 0.0, 100.0) * sr * 0.001);
        const int halfHold = hold / 2;
        const float bias = std::clamp (s.probBias / 100.0f, -1.0f, 1.0f);
        const int fade = (int) std::round (std::clamp ((double) s.probCrossfade, 0.0, 50.0) * sr * 0.001);
        // Capping the fade at half the hold lets it end before the next decision. A 5 ms hold with
        // a 50 ms crossfade gives min (120, 2400) = 120 samples, and a hold of 0 leaves no fade at
        // all.
        const int fadeLen = std::min (halfHold, fade);
        const float stereo = std::clamp (s.probStereo / 100.0f, 0.0f, 1.0f);

        // Clamping to the last channel lets a mono input feed all outputs. An input with no
        // channels would give index -1, so the model needs at least one.
        auto x1 = [&] (int c, int i) { return in1.getSample (std::min (c, in1.getNumChannels() - 1), i); };
        auto x2 = [&] (int c, int i) { return in2.getSample (std::min (c, in2.getNumChannels() - 1), i); };

        auto chooseIn2 = [&] (int c, int i)
        {
            // The share is the part of the loudness that belongs to in1: 0.6 against 0.2 gives
            // 0.75, so in1 plays for draws below 0.75. The tiny constant keeps two silent inputs
            // from dividing 0 by 0; the share is then 0 and in2 wins.
            const float a = std::abs (x1 (c, i)), b = std::abs (x2 (c, i));
            float share = a / (b + a + 1e-12f);
            // Positive bias scales the share towards 0 and negative bias lifts it towards 1. From
            // 0.75, a bias of 0.5 gives 0.375 and -0.5 gives 0.875.
            if (bias > 0) share = (1 - bias) * share;
            if (bias < 0) share = share - (1 - share) * bias;
            // The draw is made even when the share is already 0 or 1, so the number of draws does
            // not depend on signal or bias. It lies below 1, which means a share of 1 never yields
            // in2 and a share of 0 always does.
            const float r = rng.nextFloat();
            return share <= r;
        };
        auto startFade = [&] (int c, bool old)
        {
            // With a length of 0 the state is left untouched and the switch is immediate.
            if (fadeLen > 0) { st[(size_t) c].fadeFromIn2 = old; st[(size_t) c].fadeRemaining = st[(size_t) c].fadeLength = fadeLen; }
        };
        auto alone = [&] (int c, int i)
        {
            auto& q = st[(size_t) c];
            const bool v = chooseIn2 (c, i);
            // The fade has to be started before useIn2 is overwritten, since it needs the input
            // that was playing until now.
            if (v != q.useIn2) startFade (c, q.useIn2);
            q.useIn2 = v;
            q.hold = hold;
        };

        for (int i = 0; i < n; ++i)
        {
            bool decided = false;
            // Channel 0 sets the pace: its countdown reaching 0 opens a decision for the other
            // channels too. With a hold of 240 that happens at samples 0, 240, 480 and so on.
            if (! (st[0].hold > 0)) { alone (0, i); decided = true; }

            for (int c = 1; c < C; ++c)
            {
                auto& q = st[(size_t) c];
                if (decided)
                {
                    // This draw is taken at stereo 0 and 100 as well, to keep the sequence in
                    // step. As r is at least 0 and below 1, stereo 0 never lets a channel choose
                    // alone and stereo 100 always does. An independent channel then uses a second
                    // draw for its own choice.
                    const float r = rng.nextFloat();
                    q.independent = r < stereo;
                    if (q.independent)
                        alone (c, i);
                    else
                    {
                        // A follower fades only if its own input changes. It may have played
                        // something else than channel 0 before, so the comparison is with its own
                        // state.
                        if (st[0].useIn2 != q.useIn2) startFade (c, q.useIn2);
                        q.useIn2 = st[0].useIn2;
                        q.hold = st[0].hold;
                    }
                }
                else if (q.independent && q.hold < 1)
                    alone (c, i);
            }

            for (int c = 0; c < C; ++c)
            {
                auto& q = st[(size_t) c];
                const float x = q.useIn2 ? x2 (c, i) : x1 (c, i);
                float y = x;
                if (q.fadeRemaining > 0)
                {
                    // Sine and cosine gains run along a quarter circle. On the decision sample
                    // fadeRemaining equals fadeLength, so the angle is 0 and the old input plays
                    // alone; with a length of 96 the last faded sample is at 95/96 of the way, and
                    // the one after it is the plain new input.
                    const double angle = (1.0 - (double) q.fadeRemaining / q.fadeLength) * juce::MathConstants<double>::halfPi;
                    y = (float) (std::sin (angle) * x + std::cos (angle) * (q.fadeFromIn2 ? x2 (c, i) : x1 (c, i)));
                    q.fadeRemaining -= 1;
                }
                out.setSample (c, i, y);
            }

            // Counting down after the output makes the decision sample part of the hold: 240 set
            // at sample 0 is 0 after sample 239, so sample 240 decides again.
            for (int c = 0; c < C; ++c)
                if (st[(size_t) c].hold > 0)
                    st[(size_t) c].hold -= 1;
        }

        return out;
    }
};

// Bias and stereo are percentages, hold and crossfade are milliseconds.
ProbabilisticSettings prob (float bias, float holdMs, float stereo, float crossfadeMs)
{
    ProbabilisticSettings s;
    s.probBias = bias;
    s.probHold = holdMs;
    s.probStereo = stereo;
    s.probCrossfade = crossfadeMs;
    return s;
}

} // namespace

//==============================================================================
TEST (Probabilistic, MatchesReferenceWithTheSameDrawSequence)
{
    struct Case { ProbabilisticSettings s; int outCh, in1Ch, in2Ch; double sr; std::vector<int> blocks; };
    // No block size here exceeds the 512 passed to prepare. The uneven lists put block edges
    // inside holds and fades, so state has to survive from one call to the next.
    const Case cases[] = {
        { prob (0, 5, 100, 0), 2, 2, 2, 48000, { 512 } },
        { prob (0, 5, 100, 50), 2, 2, 2, 48000, { 1, 37, 512, 100 } },
        { prob (30, 0, 100, 20), 2, 2, 2, 44100, { 256 } },
        { prob (-60, 1.3f, 40, 0.5f), 2, 2, 2, 96000, { 97, 3 } },
        { prob (0, 2, 0, 1), 2, 2, 2, 48000, { 512 } },
        { prob (10, 3, 70, 1), 1, 2, 2, 48000, { 480 } },          // mono output
        { prob (0, 1, 100, 0.4f), 2, 1, 2, 48000, { 512 } },       // mono in1 feeds both channels
        { prob (0, 1, 60, 0.4f), 3, 1, 1, 48000, { 300 } },        // mono inputs, three outputs
        { prob (0, 0.5f, 50, 0.2f), 10, 2, 2, 48000, { 128 } },    // channels 8 and 9 are left silent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "hold " << c.s.probHold << " stereo " << c.s.probStereo << " out " << c.outCh);
        const int n = 6000;
        const auto in1 = makeNoise (c.in1Ch, n, 11, 0.8f);
        const auto in2 = makeNoise (c.in2Ch, n, 12, 0.5f);

        Probabilistic p;
        p.prepare (c.outCh, 512, c.sr);
        // prepare does not restart the generator, so it has to be seeded here with the value that
        // the model gets below.
        p.random().setSeed (4242);
        const auto got = renderProbabilistic (p, in1, in2, c.outCh, c.sr, c.s, c.blocks);
        const auto want = ProbabilisticReference().render (in1, in2, c.outCh, c.sr, c.s, 4242);

        // One wrong decision swaps in samples of the other signal, an error far above this limit.
        // The limit leaves room for rounding in the fade gains only.
        EXPECT_LT (test::maxAbsDifference (got, want), 1.0e-6f);
    }
}

TEST (Probabilistic, HoldAndCrossfadeLengths)
{
    // in1 = +1, in2 = -1: the output shows which input plays and every crossfade sample.
    struct Case { float holdMs, crossfadeMs; int hold, fade; };
    // At 48000 samples per second 5 ms is 240 samples and 2 ms is 96.
    const Case cases[] = {
        { 5, 0, 240, 0 },
        { 5, 2, 240, 96 },
        { 5, 50, 240, 120 },   // limited to half the hold
        { 0, 50, 0, 0 },       // a decision every sample, never a crossfade
    };

    const int n = 48000;
    const auto in1 = constant (1, n, { 1.0f });
    const auto in2 = constant (1, n, { -1.0f });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.holdMs);
        Probabilistic p;
        p.prepare (1, 512, 48000);
        p.random().setSeed (7);
        const auto out = renderProbabilistic (p, in1, in2, 1, 48000, prob (0, c.holdMs, 100, c.crossfadeMs), { 512 });
        const float* y = out.getReadPointer (0);

        int switches = 0;
        for (int i = 1; i < n; ++i)
        {
            // Exactly 1 or -1 means a plain input. Inside a fade the two gains pull against each
            // other and the magnitude is below 1, except on the decision sample at angle 0.
            const bool settled = std::abs (y[i - 1]) == 1.0f;
            if (settled && y[i] != y[i - 1])
            {
                ++switches;
                // The decision sample still plays the old input (angle 0); the fade then runs
                // to exactly the new input `fade` samples after the decision.
                const int d = c.fade > 0 ? i - 1 : i;

                if (c.hold > 0)
                {
                    // Decisions fall on multiples of the hold counted from sample 0, because the
                    // constant settings never shift the countdown.
                    ASSERT_EQ (d % c.hold, 0) << "switch outside a decision at " << d;
                }
                const float target = -y[i - 1];
                // No bounds check is needed: the last decision is at 47760, and the longest fade
                // of 120 samples ends well before 48000.
                for (int k = 1; k < c.fade; ++k)
                    ASSERT_LT (std::abs (y[d + k]), 1.0f) << "at " << d + k;
                if (d + c.fade < n)
                {
                    ASSERT_EQ (y[d + c.fade], target);
                }
                // Continue at the first settled sample, so that the steps inside the fade are not
                // taken for further switches.
                if (c.fade > 0)
                    i = d + c.fade;
            }
        }

        // The inputs are equally loud, so about half of the decisions switch: roughly 100 of 200
        // with a hold of 240, and 24000 of 48000 with none. The limits sit well below that.
        EXPECT_GT (switches, c.hold > 0 ? 50 : 10000);
    }
}

TEST (Probabilistic, BiasExtremesPickOneInput)
{
    const int n = 4096;
    const auto in1 = makeNoise (2, n, 1, 0.9f);
    const auto in2 = makeNoise (2, n, 2, 0.01f);
    const Buffer silent = constant (2, n, { 0.0f, 0.0f });

    struct Case { float bias; const Buffer* b; bool wantIn2; };
    // Bias 100 makes the share 0 and bias -100 makes it 1, whatever the levels. In the last case
    // the share comes out as 1 in float once in1 is well above the tiny constant in the divisor,
    // and no draw reaches 1.
    const Case cases[] = {
        { 100, &in2, true },     // in2 is far quieter and still always wins
        { -100, &in2, false },
        { -100, &silent, false },
        { 0, &silent, false },   // a silent in2 never wins while in1 has signal
    };

    // Every channel starts on in1, so a first decision for in2 may fade in from in1 over at
    // most half a hold; compare from the second hold on.
    for (const auto& c : cases)
        for (float hold : { 0.0f, 5.0f })
            for (float crossfade : { 0.0f, 10.0f })
            {
                SCOPED_TRACE (::testing::Message() << "bias " << c.bias << " hold " << hold << " crossfade " << crossfade);
                Probabilistic p;
                p.prepare (2, 512, 48000);
                const auto out = renderProbabilistic (p, in1, *c.b, 2, 48000, prob (c.bias, hold, 100, crossfade), { 512 });
                const auto& want = c.wantIn2 ? *c.b : in1;
                // 240 samples is one 5 ms hold, twice the longest possible fade of 120. With a
                // hold of 0 there is no fade, and skipping the start does no harm.
                const int from = crossfade > 0 ? 240 : 0;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = from; i < n; ++i)
                        ASSERT_EQ (out.getSample (ch, i), want.getSample (ch, i)) << ch << " " << i;
            }

    // Both inputs silent: the share is 0 and in2 is taken at every decision.
    Probabilistic p;
    p.prepare (1, 512, 48000);
    renderProbabilistic (p, silent, silent, 1, 48000, prob (0, 1, 100, 0), { 512 });
    // Both inputs are zero, so the output cannot tell them apart and the channel state has to be
    // read instead.
    EXPECT_TRUE (p.channelState (0).useIn2);
}

TEST (Probabilistic, StereoFollowsOrChoosesAlone)
{
    // Channel 0: only in1 has signal; channel 1: only in2. A channel choosing by its own
    // loudness therefore always plays its loud input, whatever the draws.
    const int n = 9600;
    const auto in1 = constant (2, n, { 0.5f, 0.0f });
    const auto in2 = constant (2, n, { 0.0f, -0.5f });

    struct Case { float stereo; float want1; };
    // A channel 1 that chooses alone plays in2 at -0.5. One that follows plays in1, because
    // channel 0 does, and channel 1 of in1 is 0.
    const Case cases[] = { { 100, -0.5f }, { 0, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stereo);
        Probabilistic p;
        p.prepare (2, 512, 48000);
        const auto out = renderProbabilistic (p, in1, in2, 2, 48000, prob (0, 2, c.stereo, 0), { 512 });

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
            ASSERT_EQ (out.getSample (1, i), c.want1) << i;
        }
    }
}

TEST (Probabilistic, StereoZeroKeepsChannelsTogether)
{
    // Mono inputs give both outputs the same samples, so a difference between them can only come
    // from different choices or fades.
    const int n = 9600;
    const auto in1 = makeNoise (1, n, 5, 0.5f);
    const auto in2 = makeNoise (1, n, 6, 0.5f);

    for (float stereo : { 0.0f, 100.0f })
    {
        Probabilistic p;
        p.prepare (2, 512, 48000);
        const auto out = renderProbabilistic (p, in1, in2, 2, 48000, prob (0, 1, stereo, 0.3f), { 512 });

        // The short crossfade is part of the check: at stereo 0 the follower must also start its
        // fade on the same sample with the same length.
        int differing = 0;
        for (int i = 0; i < n; ++i)
            differing += out.getSample (0, i) != out.getSample (1, i);

        if (stereo == 0.0f)
            EXPECT_EQ (differing, 0);
        else
            EXPECT_GT (differing, n / 10);
    }
}

TEST (Probabilistic, GeneratorIsNotReseededByPrepare)
{
    const int n = 2048;
    const auto in1 = makeNoise (2, n, 8, 0.5f);
    const auto in2 = makeNoise (2, n, 9, 0.5f);
    Probabilistic p;
    // With no hold there is a new draw for every sample, so a generator put back to its start
    // would repeat the first output exactly.
    const auto s = prob (0, 0, 100, 0);

    p.prepare (2, 512, 48000);
    const auto first = renderProbabilistic (p, in1, in2, 2, 48000, s, { 512 });
    p.prepare (2, 512, 48000);
    const auto second = renderProbabilistic (p, in1, in2, 2, 48000, s, { 512 });

    EXPECT_GT (test::maxAbsDifference (first, second), 0.0f);
}

TEST (Probabilistic, EmptyInputWritesNothingAndSteadyStateAllocatesNothing)
{
    Probabilistic p;
    p.prepare (2, 512, 48000);
    // none has samples but no channels, and process gets it as its second input.
    Buffer out (2, 512), in (2, 512), none (0, 512);
    out.clear();
    in.clear();
    juce::FloatVectorOperations::fill (out.getWritePointer (0), 3.0f, 512);

    juce::dsp::AudioBlock<const float> a (in.getArrayOfReadPointers(), 2, 512), empty (none.getArrayOfReadPointers(), 0, 512);
    juce::dsp::AudioBlock<float> o (out);
    p.process (a, empty, o, 512, 48000, prob (0, 5, 100, 0));
    // The 3.0 written beforehand must survive; a cleared output would show 0 here.
    EXPECT_EQ (out.getSample (0, 100), 3.0f);

    const auto noise = makeNoise (2, 512, 3);
    juce::dsp::AudioBlock<const float> x (noise.getArrayOfReadPointers(), 2, 512);
    // A call with signal before counting keeps work done on first use out of the steady state
    // being measured.
    p.process (x, x, o, 512, 48000, prob (0, 0, 100, 50));

    if (test::ScopedAllocationCounter::isAvailable())
    {
        test::ScopedAllocationCounter counter;
        // The hold changes from 0 to 19 ms between calls, so a change of settings must not
        // allocate either.
        for (int k = 0; k < 20; ++k)
            p.process (x, a, o, 512, 48000, prob (0, (float) k, 100, 50));
        EXPECT_EQ (counter.count(), 0u);
    }
}

//==============================================================================
namespace
{
// Straight transcription of the Scrub rules for one channel.
struct ScrubReference
{
    // The ring starts out silent. offset is the head's distance from its resting place in slots,
    // and speed is the smoothed amount added to it per sample.
    std::vector<float> history = std::vector<float> (2048, 0.0f);
    int writeIndex = 0;
    double offset = 0, speed = 0;

    void run (const float* in1, const float* in2, float* out, int n, const ScrubSettings& s)
    {
        // Smoothing 0 gives k = 1, so the speed jumps to its target at once; 50 gives 0.505, and
        // 100 gives 0.01, which still moves slowly instead of freezing.
        const double k = 1.0 - std::clamp (s.scrubSmoothing / 100.0, 0.0, 1.0) * 0.99;

        for (int i = 0; i < n; ++i)
        {
            // The new sample is stored before the read, so a head standing on this slot hears it
            // at once.
            history[(size_t) writeIndex] = in1[i];
            writeIndex = (writeIndex + 1) % 2048;
            // The target is in slots per sample on top of normal playback: a bias of -100 gives
            // -1, which holds the head still.
            const double target = in2[i] * (double) s.scrubScale + s.scrubBias * 0.01;
            speed += (target - speed) * k;
            offset += speed;
            while (offset > 2048) offset -= 2048;
            while (offset < -2048) offset += 2048;
            // writeIndex has already moved on, so the slot just written is one less, and the head
            // rests 1024 behind it. After writing slot 2047, writeIndex is 0 and the sum is -1025,
            // which wraps to slot 1023.
            double h = (writeIndex - 1) - 1024 + offset;
            while (h < 0) h += 2048;
            while (h >= 2048) h -= 2048;
            const int j = (int) h;
            const double f = h - j;
            // A linear blend of two neighbouring slots; the one after 2047 is 0.
            out[i] = (float) ((1 - f) * history[(size_t) j] + f * history[(size_t) (j + 1) % 2048]);
        }
    }
};

ScrubSettings scrub (float scale, float bias, float smoothing)
{
    ScrubSettings s;
    s.scrubScale = scale;
    s.scrubBias = bias;
    s.scrubSmoothing = smoothing;
    return s;
}

std::vector<float> renderScrub (Scrub& sc, int ch, const float* in1, const float* in2, int n, const ScrubSettings& s,
                                const std::vector<int>& blocks)
{
    std::vector<float> out ((size_t) n, 0.0f);
    for (int offset = 0, k = 0; offset < n; ++k)
    {
        // Block sizes are taken in turn and the last one is cut to what remains. They must be
        // above 0, or offset would not advance.
        const int len = std::min (blocks[(size_t) k % blocks.size()], n - offset);
        sc.process (ch, in1 + offset, in2 + offset, out.data() + offset, len, s);
        offset += len;
    }
    return out;
}
} // namespace

TEST (Scrub, RestingHeadIsTheReportedDelay)
{
    ASSERT_EQ (latencyForAlgorithm (algoScrub, 11), Scrub::kLatency);

    const int n = 5000;
    const auto in1 = makeNoise (1, n, 21);
    const auto in2 = makeNoise (1, n, 22, 1.0f);   // ignored at scale 0
    std::vector<float> impulse ((size_t) n, 0.0f);
    impulse[0] = 1.0f;

    for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 1 }, std::vector<int> { 7, 1000, 33 } })
    {
        Scrub sc;
        sc.prepare (1, 1024, 48000);
        const auto y = renderScrub (sc, 0, in1.getReadPointer (0), in2.getReadPointer (0), n, scrub (0, 0, 0), blocks);
        // The head rests on a whole slot, so no blending takes place and the samples must match
        // exactly. The first 1024 outputs come from the empty ring.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (y[(size_t) i], i >= 1024 ? in1.getSample (0, i - 1024) : 0.0f) << i;

        Scrub si;
        si.prepare (1, 1024, 48000);
        // Smoothing 50 changes nothing here: the target is 0 from the start, so the speed stays 0.
        const auto z = renderScrub (si, 0, impulse.data(), in2.getReadPointer (0), n, scrub (0, 0, 50), blocks);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (z[(size_t) i], i == 1024 ? 1.0f : 0.0f) << i;
    }
}

TEST (Scrub, HeldReadHeadChangesOnlyWhenItsSlotIsRewritten)
{
    // speed -1 cancels the write head's advance: the read head stays on ring slot 1023.
    const int n = 2048 * 4;
    const auto in1 = makeNoise (1, n, 23);
    const auto in2 = makeNoise (1, n, 24);
    Scrub sc;
    sc.prepare (1, 512, 48000);
    const auto y = renderScrub (sc, 0, in1.getReadPointer (0), in2.getReadPointer (0), n, scrub (0, -100, 0), { 512 });

    float held = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Slot 1023 is written at samples 1023, 3071 and so on, and the new value is heard on that
        // same sample. Four laps also take the offset past -2048, where it must wrap without a
        // jump.
        if (i % 2048 == 1023)
            held = in1.getSample (0, i);
        ASSERT_EQ (y[(size_t) i], held) << i;
    }
}

TEST (Scrub, MatchesReference)
{
    struct Case { ScrubSettings s; float in2Amp; };
    // At scale 200 with full-scale in2 and bias 100 the target reaches 201 slots per sample, so
    // the offset passes the ring's end again and again.
    const Case cases[] = {
        { scrub (50, 0, 0), 0.5f },
        { scrub (50, 30, 70), 0.5f },
        { scrub (10, -100, 0), 0.2f },
        { scrub (3, -250, 0), 0.5f },      // bias beyond its range plays backwards
        { scrub (200, 100, 0), 1.0f },     // heaviest: full-scale in2 at scale 200
        { scrub (200, -100, 100), 1.0f },
        { scrub (0.5f, 0, 100), 0.9f },
    };

    const int n = 20000;
    const auto in1 = makeNoise (1, n, 31);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "scale " << c.s.scrubScale << " bias " << c.s.scrubBias << " smoothing " << c.s.scrubSmoothing);
        const auto in2 = makeNoise (1, n, 32, c.in2Amp);
        Scrub sc;
        sc.prepare (1, 512, 48000);
        const auto got = renderScrub (sc, 0, in1.getReadPointer (0), in2.getReadPointer (0), n, c.s, { 512, 3, 129 });

        ScrubReference ref;
        std::vector<float> want ((size_t) n);
        ref.run (in1.getReadPointer (0), in2.getReadPointer (0), want.data(), n, c.s);

        float worst = 0.0f;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (got[(size_t) i] - want[(size_t) i]));
        EXPECT_LT (worst, 1.0e-5f);
    }
}

TEST (Scrub, ExtremeInputsStayInsideTheRing)
{
    // Full-scale square waves at scale 200, and inputs far outside any sane range: the
    // output stays finite and never leaves the range of what was written.
    const int n = 30000;
    const auto in1 = makeNoise (1, n, 41, 0.5f);

    std::vector<std::vector<float>> drivers;
    // This reference is valid only until the next emplace_back, which may move the vectors, so the
    // square wave is filled in before another driver is added.
    auto& square = drivers.emplace_back ((size_t) n);
    for (int i = 0; i < n; ++i)
        square[(size_t) i] = (i / 300) % 2 == 0 ? 1.0f : -1.0f;
    drivers.emplace_back ((size_t) n, 1.0e30f);
    drivers.emplace_back ((size_t) n, -std::numeric_limits<float>::infinity());
    auto& wild = drivers.emplace_back ((size_t) n, std::numeric_limits<float>::quiet_NaN());
    // Finite values are mixed in among the NaNs, so that a NaN caught in the speed or offset would
    // still show up later.
    for (int i = 0; i < n; i += 3)
        wild[(size_t) i] = 1.0e6f;

    for (const auto& in2 : drivers)
        for (float scale : { 200.0f, 0.001f })
        {
            Scrub sc;
            sc.prepare (1, 512, 48000);
            const auto y = renderScrub (sc, 0, in1.getReadPointer (0), in2.data(), n, scrub (scale, 100, 0), { 512 });
            // Blending two stored samples cannot exceed the larger of them, so 0.5, the level of
            // in1, bounds the output wherever the head lands.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (y[(size_t) i]) && std::abs (y[(size_t) i]) <= 0.5f) << i;

            const auto& st = sc.channelState (0);
            // A NaN offset fails this comparison too.
            EXPECT_LE (std::abs (st.offset), 2048.0);
        }
}

TEST (Scrub, ChannelsKeepTheirOwnHistoryAndSteadyStateAllocatesNothing)
{
    const int n = 6000;
    const auto in1 = makeNoise (2, n, 51);
    const auto in2 = makeNoise (2, n, 52);
    const auto s = scrub (60, 10, 20);

    // Interleaved per block as the engine calls it, against each channel run alone.
    Scrub both;
    both.prepare (2, 512, 48000);
    std::vector<float> y0 ((size_t) n), y1 ((size_t) n);
    // Blocks of 500 here against 512 below: the exact match also requires that block edges leave
    // no trace in the output.
    for (int offset = 0; offset < n; offset += 500)
    {
        const int len = std::min (500, n - offset);
        both.process (0, in1.getReadPointer (0, offset), in2.getReadPointer (0, offset), y0.data() + offset, len, s);
        both.process (1, in1.getReadPointer (1, offset), in2.getReadPointer (1, offset), y1.data() + offset, len, s);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        Scrub alone;
        alone.prepare (2, 512, 48000);
        const auto want = renderScrub (alone, ch, in1.getReadPointer (ch), in2.getReadPointer (ch), n, s, { 512 });
        EXPECT_EQ (want, ch == 0 ? y0 : y1);
    }

    // An unprepared channel is silent; the steady state allocates nothing.
    std::vector<float> out (512, 1.0f);
    // Only channels 0 and 1 were prepared. out starts at 1.0, so the zeros expected next prove
    // that it was overwritten and not skipped.
    both.process (5, in1.getReadPointer (0), in2.getReadPointer (0), out.data(), 512, s);
    EXPECT_EQ (out, std::vector<float> (512, 0.0f));

    if (test::ScopedAllocationCounter::isAvailable())
    {
        test::ScopedAllocationCounter counter;
        for (int k = 0; k < 10; ++k)
            both.process (k % 2, in1.getReadPointer (0), in2.getReadPointer (1), out.data(), 512, scrub (200, -100, (float) k));
        EXPECT_EQ (counter.count(), 0u);
    }
}
