/*
 * Turns the host's song position or a running sample count into a phase in cycles plus an advance
 * per sample, which place a 16-step pattern in time. A HostPosition goes through hostClock with a
 * cycle from cycleQuarters; standaloneClock takes its cycle from sequencerCycleSamples instead.
 * Both cycles rest on cycleLength. The free functions keep no state, while ReentryGate remembers
 * the previous block and so depends on being updated in block order.
 */
#include "StepModulators.h"
#include "ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace TS
{

namespace
{
// Floor rounds towards minus infinity, so a negative x wraps upwards: -0.25 gives 0.75.
double frac (double x) noexcept { return x - std::floor (x); }
} // namespace

HostPosition readHostPosition (juce::AudioPlayHead* playHead) noexcept
{
    HostPosition p;

    if (playHead == nullptr)
        return p;

    const auto info = playHead->getPosition();
    if (! info.hasValue())
        return p;

    if (const auto sig = info->getTimeSignature())
    {
        p.numerator = sig->numerator;
        p.denominator = sig->denominator;
    }

    if (const auto bpm = info->getBpm())
        p.bpm = *bpm;

    if (const auto ppq = info->getPpqPosition())
        p.ppqPosition = *ppq;

    p.isPlaying = info->getIsPlaying();
    return p;
}

double cycleLength (int barsIndex, int dividerIndex) noexcept
{
    const int divider = std::max (dividerIndex + 1, 1);
    return (double) barsForIndex (barsIndex) / (double) divider;
}

double cycleQuarters (int barsIndex, int dividerIndex, int numerator, int denominator) noexcept
{
    if (numerator <= 0 || denominator <= 0)
        return 0.0;

    // Two bars of 6/8 with divider 1 give 2 x 6 x (4 / 8) = 6 quarter notes.
    return cycleLength (barsIndex, dividerIndex) * (double) numerator * (4.0 / (double) denominator);
}

ModulatorClock hostClock (const HostPosition& position, double cycleQuarterNotes, double sampleRate,
                          double lastPhase) noexcept
{
    const bool finite = std::isfinite (position.ppqPosition) && std::isfinite (position.bpm)
                     && std::isfinite (cycleQuarterNotes) && std::isfinite (sampleRate);

    if (position.isPlaying && finite && position.ppqPosition >= 0.0 && position.bpm > 0.0
        && cycleQuarterNotes > 0.0 && sampleRate > 0.0)
    {
        // At 120 BPM, 48000 Hz and a cycle of 4 quarters this is 2 / 48000 / 4, one cycle in 96000
        // samples.
        const double increment = position.bpm / 60.0 / sampleRate / cycleQuarterNotes;
        if (std::isfinite (increment))
            return { frac (position.ppqPosition / cycleQuarterNotes), increment };
    }

    return { lastPhase, 0.0 };
}

ModulatorClock standaloneClock (juce::int64 playPosition, int cycleSamples) noexcept
{
    if (cycleSamples <= 0)
        return {};

    const auto c = (juce::int64) cycleSamples;
    // The remainder keeps the sign of the dividend, so a negative position needs the second step:
    // -1 with c = 100 gives -1, then 99.
    const auto wrapped = ((playPosition % c) + c) % c;
    return { (double) wrapped / (double) c, 1.0 / (double) c };
}

int sequencerCycleSamples (bool enabled, int barsIndex, int dividerIndex, int audio1Length) noexcept
{
    if (! enabled)
        return 0;

    const double samples = cycleLength (barsIndex, dividerIndex) * (double) audio1Length * 0.25;
    return (int) std::round (samples);
}

float modulatedDialValue (float base, float rangeStart, float rangeEnd, float m) noexcept
{
    return m >= 0.0f ? base + m * (rangeEnd - base)
                     : base + m * (base - rangeStart);
}

float usableStepValue (float stored) noexcept
{
    // Clamping would let NaN through, so this test comes first.
    if (! std::isfinite (stored))
        return 0.0f;

    return std::clamp (stored, -1.0f, 1.0f);
}

//==============================================================================
float ReentryGate::update (double x, bool held, bool running) noexcept
{
    const double q = frac (4.0 * x);

    if (held)
    {
        state = Held;
    }
    else if (wasHeld)
    {
        state = Rejoining;
        lastQuarterPhase = q;
        armed = q >= 0.75;
    }

    wasHeld = held;

    if (! running)
    {
        state = Free;
        armed = false;
    }

    switch (state)
    {
        case Held:
            return 0.0f;

        case Rejoining:
            // A falling q means a quarter boundary was passed, as from 0.9 to 0.05. Without the
            // armed test, a jump back from 0.6 to 0.2 would open the gate too.
            if (armed && lastQuarterPhase > q)
            {
                lastQuarterPhase = q;
                state = Free;
                armed = false;
                return 1.0f;
            }

            lastQuarterPhase = q;

            if (q >= 0.75)
            {
                armed = true;
                return (float) ((q - 0.75) * 4.0);
            }

            return 0.0f;

        default:
            return 1.0f;
    }
}

} // namespace TS
