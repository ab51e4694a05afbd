#pragma once

// The clock of the two 16-step modulators (cycle length, phase from the host's play
// head or the standalone player), the re-entry gate of modulator 1 and the
// modulator-2 dial law. Everything here is allocation-free and lock-free; the clock
// and the gate run once per block on the audio thread.

#include <juce_audio_basics/juce_audio_basics.h>

namespace TS
{

/** The musical position of one block, with the clock's defaults for anything the
    host does not give: 4/4, 120 BPM, position -1 quarter notes, not playing. */
struct HostPosition
{
    int numerator = 4;
    int denominator = 4;
    double bpm = 120.0;
    double ppqPosition = -1.0;   // quarter notes since the start of the song
    bool isPlaying = false;
};

/** Reads the play head (nullptr allowed: not playing). Audio thread; no allocation. */
HostPosition readHostPosition (juce::AudioPlayHead* playHead) noexcept;

/** Bars by "seqBars" index (1, 2, 3, 4, 5, 6, 8, 12, 16; 1 outside 0..8) divided by
    the divider (index + 1, at least 1). In bars. */
double cycleLength (int barsIndex, int dividerIndex) noexcept;

/** cycleLength in quarter notes for a time signature: bars / divider x numerator x
    (4 / denominator); 0 for a time signature without a positive numerator and denominator. */
double cycleQuarters (int barsIndex, int dividerIndex, int numerator, int denominator) noexcept;

/** Phase of a modulator at the block start and its advance per sample. */
struct ModulatorClock
{
    double phase = 0.0;            // cycles, 0 <= phase < 1
    double phaseIncrement = 0.0;   // cycles per sample; 0 while frozen
};

/** Host clock of one modulator with a cycle of L quarter notes: while the host plays
    (position >= 0, tempo > 0, L > 0, sample rate > 0, all finite) phase =
    frac(position / L) and increment = tempo / 60 / sampleRate / L; otherwise the
    phase stays at lastPhase (the pattern freezes) and the increment is 0. */
ModulatorClock hostClock (const HostPosition& position, double cycleQuarterNotes, double sampleRate,
                          double lastPhase) noexcept;

/** Standalone clock from the player position: with cycleSamples C > 0, phase =
    frac(playPosition / C) and increment = 1 / C; with C <= 0 the modulator is off
    (phase 0, increment 0). */
ModulatorClock standaloneClock (juce::int64 playPosition, int cycleSamples) noexcept;

/** Standalone cycle in samples: 0 when the modulator is off, else bars / divider x
    audio1Length x 0.25 rounded to the nearest integer (halves away from zero); the
    Audio 1 source counts as four bars. */
int sequencerCycleSamples (bool enabled, int barsIndex, int dividerIndex, int audio1Length) noexcept;

/** Modulator 2's law for one dial: value m in -1..+1 moves base towards the range end
    (m > 0) or the range start (m < 0); m = 0 gives base exactly. */
float modulatedDialValue (float base, float rangeStart, float rangeEnd, float m) noexcept;

/** A step value as the audio path uses it: the editor's range -1..+1, and 0 for a
    value that is not a finite number. */
float usableStepValue (float stored) noexcept;

//==============================================================================
/** Re-entry gate of modulator 1. While the user holds the Morph dial the modulator
    lets go of Morph (gate 0); after release it waits for the next quarter boundary
    of its cycle, fading in over the last 25 % of the quarter before it, and then
    takes over again (gate 1). Updated once per block on the audio thread. */
class ReentryGate
{
public:
    enum State { Free = 0, Held = 1, Rejoining = 2 };

    /** Advances the gate for a block starting at modulator-1 phase x (cycles);
        held = the Morph dial is being dragged; running = modulator 1 is on and its
        clock advances. Returns the gate 0..1 for the block. */
    float update (double x, bool held, bool running) noexcept;

    State getState() const noexcept { return (State) state; }

private:
    int state = Free;
    bool wasHeld = false;
    bool armed = false;
    double lastQuarterPhase = 0.0;
};

} // namespace TS
