/*
 * Runs a plain overlap-add spectrum chain for two inputs, one sample at a time.
 * ReferenceFrames::step stores a sample pair per channel and, every quarter frame, windows and
 * transforms both rings, calls a frame rule on the two spectra, then inverse transforms, windows
 * again and adds the result to an accumulator that later steps read out. The other structs are
 * such rules: they take interleaved real and imaginary bins of a and b and write bins 0..N/2 of
 * out. The spectrum buffers are shared by the channels and hold one frame only, while rings,
 * envelopes and sweep phases persist, so samples must arrive in stream order.
 */
#pragma once

// Slow, literal reference of the short-time spectrum framing and of the frame rules of
// the five spectral modes, on juce::dsp::FFT, for comparison with the engine code.

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace TS::test
{

/** The framing, one sample at a time, exactly in the order of the per-sample step. */
struct ReferenceFrames
{
    ReferenceFrames (int order, int numChannels)
        : size (1 << order), hop (size / 4), fft (order),
          window ((size_t) size), spectrumA ((size_t) (2 * size)), spectrumB ((size_t) (2 * size)),
          spectrumOut ((size_t) (2 * size)), channels ((size_t) numChannels)
    {
        // The window is applied before and after the transform. Its peak is 2 * 0.4082483 =
        // 0.8165, whose square is 2/3; squared Hann windows at a quarter hop sum to 1.5, so the
        // overlapped frames come back at about unit gain.
        for (int i = 0; i < size; ++i)
            window[(size_t) i] = (float) ((1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1))) * 0.4082483);

        for (auto& c : channels)
        {
            c.ringA.assign ((size_t) size, 0.0f);
            c.ringB.assign ((size_t) size, 0.0f);
            c.accumulator.assign ((size_t) size, 0.0f);
        }
    }

    /** frame (channel, spectrumA, spectrumB, spectrumOut) fills bins 0..N/2 of spectrumOut. */
    template <typename Frame>
    float step (int ch, float a, float b, Frame&& frame)
    {
        auto& c = channels[(size_t) ch];
        // A slot is read and cleared just before its input is stored, so a sample comes out
        // exactly N steps after it went in, once four frames have added to it.
        const float y = c.accumulator[(size_t) c.writePos];
        c.accumulator[(size_t) c.writePos] = 0.0f;
        c.ringA[(size_t) c.writePos] = a;
        c.ringB[(size_t) c.writePos] = b;
        c.writePos = (c.writePos + 1) % size;

        if (++c.hopCounter >= hop)
        {
            c.hopCounter = 0;
            // The position has already advanced, so p is the oldest sample and m = 0 lines up with
            // the start of the window.
            const int p = c.writePos;

            for (int m = 0; m < size; ++m)
            {
                spectrumA[(size_t) m] = c.ringA[(size_t) ((p + m) % size)] * window[(size_t) m];
                spectrumB[(size_t) m] = c.ringB[(size_t) ((p + m) % size)] * window[(size_t) m];
            }

            // JUCE's real-only transforms work in place on 2N floats, so the upper half still
            // holds the last spectrum and is cleared.
            std::fill (spectrumA.begin() + size, spectrumA.end(), 0.0f);
            std::fill (spectrumB.begin() + size, spectrumB.end(), 0.0f);
            fft.performRealOnlyForwardTransform (spectrumA.data(), false);
            fft.performRealOnlyForwardTransform (spectrumB.data(), false);
            // Rules may skip bins, as the vocoder and the gate do; a skipped bin must be silent,
            // not left over from the previous frame.
            std::fill (spectrumOut.begin(), spectrumOut.end(), 0.0f);
            frame (ch, spectrumA.data(), spectrumB.data(), spectrumOut.data());
            fft.performRealOnlyInverseTransform (spectrumOut.data());

            for (int m = 0; m < size; ++m)
                c.accumulator[(size_t) ((p + m) % size)] += spectrumOut[(size_t) m] * window[(size_t) m];
        }

        return y;
    }

    struct Channel
    {
        std::vector<float> ringA, ringB, accumulator;
        int writePos = 0, hopCounter = 0;
    };

    // Members initialise in declaration order: size has to precede hop, and both the buffers'
    // lengths depend on it.
    int size, hop;
    juce::dsp::FFT fft;
    std::vector<float> window, spectrumA, spectrumB, spectrumOut;
    std::vector<Channel> channels;
};

inline float magnitude (const float* z, int k) { return std::sqrt (z[2 * k] * z[2 * k] + z[2 * k + 1] * z[2 * k + 1]); }

// The phase of a zero bin is 0.
inline double phaseOf (const float* z, int k)
{
    // The explicit test matters for negative zeros, where atan2 can return pi.
    return (z[2 * k] == 0.0f && z[2 * k + 1] == 0.0f) ? 0.0 : std::atan2 ((double) z[2 * k + 1], (double) z[2 * k]);
}

/** FFT vocoder frame rule with its own envelopes (one vector per channel). */
struct ReferenceVocoder
{
    ReferenceVocoder (int order, int numChannels, double sampleRate, float attackMs, float releaseMs, float hfDb)
        : n ((1 << order) / 2), envelopes ((size_t) numChannels, std::vector<double> ((size_t) n + 1, 0.0))
    {
        // Envelopes move once per frame, so the times are converted at the frame rate: order 11 at
        // 48000 Hz gives 93.75 frames per second, and a 10 ms attack a coefficient of about 0.656.
        const double frameRate = sampleRate / ((1 << order) / 4);
        attack = 1.0 - std::exp (-1.0 / (frameRate * attackMs * 0.001));
        release = 1.0 - std::exp (-1.0 / (frameRate * releaseMs * 0.001));
        hf = std::pow (10.0, hfDb / 20.0);
    }

    void operator() (int ch, const float* a, const float* b, float* out)
    {
        for (int k = 0; k <= n; ++k)
        {
            const double c = magnitude (b, k), m = magnitude (a, k);
            double& e = envelopes[(size_t) ch][(size_t) k];
            // The envelope follows a even where b is too quiet to be scaled below, so it is
            // current when b returns.
            e += (m - e) * (m > e ? attack : release);

            if (c > 1e-10)
            {
                // Dividing by c removes b's own magnitude and keeps its phase. The high-frequency
                // gain is linear over the bins: +6 dB gives 1 at bin 0, about 1.5 halfway and 2 at
                // the top.
                const double g = ((double) k / n * (hf - 1.0) + 1.0) * e / c;
                out[2 * k] = (float) (g * b[2 * k]);
                out[2 * k + 1] = (float) (g * b[2 * k + 1]);
            }
        }
    }

    int n;
    std::vector<std::vector<double>> envelopes;
    double attack, release, hf;
};

/** Frequency Splice frame rule (N = 2048) with its own sweep phases. */
struct ReferenceSplice
{
    ReferenceSplice (int numChannels, double rate, float crossover, float width, float tilt, float lfoRate)
        : phases ((size_t) numChannels, 0.0), fs (rate), fsCrossover (crossover), fsWidth (width), fsTilt (tilt), fsLFORate (lfoRate) {}

    void operator() (int ch, const float* a, const float* b, float* out)
    {
        double& phase = phases[(size_t) ch];
        double inc = 0.0, mult = 1.0;

        if (fsLFORate > 0.0f)
        {
            inc = fsLFORate * 2.0 * juce::MathConstants<double>::pi / (fs / 512.0);
            // The sine uses the phase before it advances, so a channel's first frame sits at the
            // set crossover; the sweep then reaches one octave either way.
            mult = std::pow (2.0, std::sin (phase));
        }

        phase += inc;
        double f = mult * fsCrossover;
        f = f < 100.0 ? 100.0 : (f > fs / 2.0 ? fs / 2.0 : f);
        int r = (int) (f * 2048.0 / fs);
        r = r <= 0 ? 1 : (r > 1024 ? 1024 : r);
        // The ramp from a to b spans exactly d bins around r. With r = 42 and width 50, d = 21, e
        // = 32 and top = 53, so bin 42 takes 10/21 of b. Below one bin it becomes a hard step,
        // which also avoids dividing by zero.
        const int d = (int) (fsWidth / 100.0 * r);
        const int e = r - d / 2, top = r + d - d / 2;
        const double t = fsTilt / 100.0;

        for (int k = 0; k <= 1024; ++k)
        {
            double h;
            if (d < 1)
                h = k < r ? 0.0 : 1.0;
            else
                h = k <= e ? 0.0 : (k < top ? (double) (k - e) / d : 1.0);

            const double gt = std::max (0.0, ((double) k / 1024.0 * 2.0 - 1.0) * t + 1.0);
            out[2 * k] = (float) ((h * b[2 * k] + (1.0 - h) * a[2 * k]) * gt);
            out[2 * k + 1] = (float) ((h * b[2 * k + 1] + (1.0 - h) * a[2 * k + 1]) * gt);
        }
    }

    std::vector<double> phases;
    double fs;
    float fsCrossover, fsWidth, fsTilt, fsLFORate;
};

/** Spectral Gate frame rule. */
struct ReferenceGate
{
    void operator() (int, const float* a, const float* b, float* out) const
    {
        double peak = 1e-10;
        for (int k = 0; k <= n; ++k)
            peak = std::max (peak, (double) magnitude (b, k));

        const double g = std::clamp (threshold / 100.0, 0.0, 1.0), t = tilt / 100.0;

        for (int k = 0; k <= n; ++k)
        {
            const double x = (double) k / n * 2.0 - 1.0;
            // The threshold leans over the bins: 50 with tilt 100 gives 0 at the bottom, 0.5
            // halfway and 1 at the top. A negative value counts as 0 below, which lets its bin
            // through.
            const double w = (x * t + 1.0) * g;
            if (magnitude (b, k) >= std::max (w, 0.0) * peak)
            {
                out[2 * k] = a[2 * k];
                out[2 * k + 1] = a[2 * k + 1];
            }
        }
    }

    int n;
    float threshold, tilt;
};

/** Phase Swap frame rule. */
struct ReferencePhaseSwap
{
    void operator() (int, const float* a, const float* b, float* out) const
    {
        const double pi = juce::MathConstants<double>::pi;
        const double e = std::clamp (amount / 100.0, 0.0, 1.0), t = tilt / 100.0;

        for (int k = 0; k <= n; ++k)
        {
            const double m = magnitude (a, k), pa = phaseOf (a, k), pb = phaseOf (b, k);
            double d = pb - pa;
            // Wraps the difference into -pi..pi so the phase turns the short way: from 3 to -3 the
            // raw -6 becomes 0.283.
            d = d - 2.0 * pi * std::floor ((d + pi) / (2.0 * pi));
            const double x = (double) k / n * 2.0 - 1.0;
            const double weight = std::clamp ((x * t + 1.0) * e, 0.0, 1.0);
            const double phase = pa + d * weight;
            out[2 * k] = (float) (m * std::cos (phase));
            out[2 * k + 1] = (float) (m * std::sin (phase));
        }
    }

    int n;
    float amount, tilt;
};

/** Bin Interleave frame rule. */
struct ReferenceInterleave
{
    void operator() (int, const float* a, const float* b, float* out) const
    {
        const int c = std::clamp (chunk, 1, 8);
        const double t = std::clamp (tilt / 100.0, -1.0, 1.0);

        for (int k = 0; k <= n; ++k)
        {
            const double x = (double) k / n * 2.0 - 1.0;
            // Without tilt, odd chunks come from b. At tilt 100 the lowest quarter is all a and
            // the region above three quarters all b, with alternation between.
            const double s = x * t + ((k / c) % 2);
            const float* src = s > 0.5 ? b : a;
            out[2 * k] = src[2 * k];
            out[2 * k + 1] = src[2 * k + 1];
        }
    }

    int n;
    int chunk;
    float tilt;
};

} // namespace TS::test
