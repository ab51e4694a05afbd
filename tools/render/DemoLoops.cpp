/*
 * Synthesises two stereo loops, drums and chords, and writes them as WAV files. Hits and voices
 * are added into a cleared buffer, so they overlap freely and their gains add up. Both loops take
 * their length from the same tempo and bar count, so they stay aligned when played together.
 */
#include "DemoLoops.h"
#include "AudioFiles.h"

#include <cmath>

namespace TS::render
{

namespace
{
constexpr double kBpm = 120.0;
constexpr int kBars = 4;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// 4 bars of 4 beats at 120 BPM last 8 s: 384000 samples at 48 kHz, with 24000 per beat.
int loopLength (double sampleRate) { return (int) std::lround (kBars * 4 * 60.0 / kBpm * sampleRate); }
int beatSamples (double sampleRate) { return (int) std::lround (60.0 / kBpm * sampleRate); }

void addKick (juce::AudioBuffer<float>& b, int start, double sr, float gain)
{
    // The pitch falls from 130 Hz towards 45 Hz, so phase is summed sample by sample; computing it
    // from t and the current frequency would bend the sweep. The fast 300 decay adds a short
    // click.
    double phase = 0.0;
    const int length = (int) (0.45 * sr);
    for (int i = 0; i < length && start + i < b.getNumSamples(); ++i)
    {
        const double t = i / sr;
        const double freq = 45.0 + 85.0 * std::exp (-t * 28.0);
        phase += twoPi * freq / sr;
        const float v = gain * (float) (std::sin (phase) * std::exp (-t * 7.0) + 0.3 * std::exp (-t * 300.0));
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.addSample (ch, start + i, v);
    }
}

void addSnare (juce::AudioBuffer<float>& b, int start, double sr, float gain, juce::Random& random)
{
    const int length = (int) (0.25 * sr);
    float lp = 0.0f;
    for (int i = 0; i < length && start + i < b.getNumSamples(); ++i)
    {
        const double t = i / sr;
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        // A one-pole low-pass follows the noise; subtracting it below leaves the bright part.
        lp += 0.35f * (noise - lp);
        const float body = (float) (std::sin (twoPi * 185.0 * t) * std::exp (-t * 30.0));
        const float v = gain * ((noise - lp) * (float) std::exp (-t * 16.0) + 0.5f * body);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.addSample (ch, start + i, v * (ch == 0 ? 0.95f : 1.0f));
    }
}

void addHat (juce::AudioBuffer<float>& b, int start, double sr, float gain, juce::Random& random)
{
    const int length = (int) (0.06 * sr);
    float previous = 0.0f;
    for (int i = 0; i < length && start + i < b.getNumSamples(); ++i)
    {
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        const float high = noise - previous; // first difference: a bright, thin noise
        previous = noise;
        const float v = gain * high * (float) std::exp (-(i / sr) * 70.0);
        b.addSample (0, start + i, v * 0.8f);
        if (b.getNumChannels() > 1)
            b.addSample (1, start + i, v);
    }
}

// Note 69 gives 440 Hz, and 12 notes fewer halve it: 57 gives 220 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
} // namespace

juce::AudioBuffer<float> makeDrumLoop (double sr)
{
    juce::AudioBuffer<float> b (2, loopLength (sr));
    b.clear();
    // The fixed seed makes each run produce the same loop. Snares and hats draw from this one
    // generator, so reordering their calls changes the noise.
    juce::Random random (120);
    const int beat = beatSamples (sr), eighth = beat / 2;

    for (int bar = 0; bar < kBars; ++bar)
    {
        const int barStart = bar * 4 * beat;
        addKick (b, barStart, sr, 0.8f);
        addKick (b, barStart + 2 * beat, sr, 0.75f);
        // The second and fourth bars get an extra kick an eighth after beat three.
        if (bar % 2 == 1)
            addKick (b, barStart + 2 * beat + eighth, sr, 0.55f);
        addSnare (b, barStart + beat, sr, 0.5f, random);
        addSnare (b, barStart + 3 * beat, sr, 0.5f, random);

        for (int e = 0; e < 8; ++e)
            addHat (b, barStart + e * eighth, sr, e % 2 == 0 ? 0.22f : 0.14f, random);
    }

    return b;
}

juce::AudioBuffer<float> makeChordLoop (double sr)
{
    // i - VI - III - VII in C minor, one chord per bar: Cm, Ab, Eb, Bb.
    static const int chords[kBars][4] = { { 48, 60, 63, 67 }, { 44, 60, 63, 68 }, { 51, 58, 63, 67 }, { 46, 58, 62, 65 } };

    juce::AudioBuffer<float> b (2, loopLength (sr));
    b.clear();
    const int barLength = 4 * beatSamples (sr);

    for (int bar = 0; bar < kBars; ++bar)
    {
        for (int voice = 0; voice < 4; ++voice)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                // The channels are detuned by 0.2 % in opposite directions for width: 440 Hz
                // becomes 439.12 left and 440.88 right.
                const double freq = midiToHz (chords[bar][voice]) * (ch == 0 ? 0.998 : 1.002);
                float* dst = b.getWritePointer (ch, bar * barLength);

                for (int i = 0; i < barLength; ++i)
                {
                    const double t = i / sr;
                    // An 80 ms rise and a 120 ms fall bring each chord to near zero at the bar
                    // line, so neither chord changes nor the loop point click.
                    const double env = std::min (1.0, t / 0.08) * std::min (1.0, (barLength - i) / (0.12 * sr));
                    double v = 0.0;
                    for (int h = 1; h <= 6; ++h) // soft saw: falling harmonics
                        v += std::sin (twoPi * freq * h * t + 0.3 * h * voice) / (h * h * 0.6 + 0.4);
                    // The harmonic weights sum to about 1.74, so four voices at 0.09 stay below
                    // 0.63 even if all peaks coincide.
                    dst[i] += (float) (0.09 * env * v);
                }
            }
        }
    }

    return b;
}

juce::String writeDemoLoops (const juce::File& folder)
{
    if (! folder.createDirectory())
        return "cannot create the folder " + folder.getFullPathName();

    constexpr double rate = 48000.0;
    if (auto error = writeAudioFile (folder.getChildFile (kDrumLoopName), makeDrumLoop (rate), rate, 24); error.isNotEmpty())
        return error;

    return writeAudioFile (folder.getChildFile (kChordLoopName), makeChordLoop (rate), rate, 24);
}

} // namespace TS::render
