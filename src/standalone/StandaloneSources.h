#pragma once

// The standalone application's two file players: the decoded Audio 1 and Audio 2
// files, the play state and position, and the per-block reading of the files, either
// one file straight to the output or both into work buffers for the blend engine.
// The processor owns one of these; the editor loads files and moves the transport on
// the message thread, the audio thread only ever tries the lock.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace TS
{

class StandaloneSources
{
public:
    /** Play states: stopped, both files blended, Audio 1 alone, Audio 2 alone. */
    enum Transport { stopped = 0, blending = 1, audio1Alone = 2, audio2Alone = 3 };

    /** Grows the work buffers to numChannels x maximumBlockSize, so blocks up to that
        size never allocate. Message thread, never during a block (prepareToPlay). */
    void prepare (int numChannels, int maximumBlockSize);

    /** Copies buffer into source slot 0 (Audio 1) or 1 (Audio 2) under the lock (waits
        for the audio thread's block), with every non-finite sample read as 0, and
        restarts the play position at 0; the play state is kept. A slot other than 0 or
        1 is ignored (returns false). Message thread; allocates. */
    bool load (int slot, const juce::AudioBuffer<float>& buffer);

    /** Sets the play state (0..3); a change restarts the position at 0. Any thread. */
    void setTransport (int state) noexcept;
    int getTransport() const noexcept { return transportState.load(); }

    /** Samples from the start of the files; read without the lock for the playheads. */
    int getPlayPosition() const noexcept { return playPosition.load(); }

    /** Restart at the end of the files instead of stopping (on at construction). */
    void setLoopEnabled (bool shouldLoop) noexcept { loopEnabled.exchange (shouldLoop); }
    bool isLoopEnabled() const noexcept { return loopEnabled.load(); }

    /** Length of source 0 or 1 in samples (0 for none or another slot). Any thread. */
    int getLength (int slot) const noexcept;
    int getLongestLength() const noexcept { return juce::jmax (getLength (0), getLength (1)); }

    /** Blocks the audio thread has processed so far (wraps around); the editor watches
        it to tell whether an audio device is running the players. */
    juce::uint32 getBlockCount() const noexcept { return blockCount.load (std::memory_order_relaxed); }
    /** Audio thread, once per block. */
    void countBlock() noexcept { blockCount.fetch_add (1, std::memory_order_relaxed); }

    /** Guards the sources, the work buffers and the position against a load. */
    juce::SpinLock& getLock() noexcept { return lock; }

    //==============================================================================
    // Audio thread, with the lock held.

    /** What a block of single-file playback did. */
    enum class Single
    {
        silent,   // nothing to play (empty file): out cleared, state kept
        played,   // out holds the block
        ended     // the file ended without looping: rest of out cleared, stopped at 0
    };

    /** States 2 and 3: plays source slot straight into out, segment by segment from
        the play position, wrapping at its end with looping and stopping without.
        Output channel c takes source channel min(c, channels - 1). No allocation. */
    Single playSingle (int slot, juce::AudioBuffer<float>& out) noexcept;

    /** State 1: fills both work buffers with numChannels x numSamples from the play
        position (the shorter file padded with silence up to the longer one's length)
        and advances the position. Returns the block's start position, or -1 when the
        block is silent (a file missing, or the end reached without looping, which
        stops the player). Allocates only when the block is larger than prepared. */
    int fillBlend (int numChannels, int numSamples) noexcept;

    /** Work buffer 0 (Audio 1) or 1 (Audio 2) as the last fillBlend left it. */
    const juce::AudioBuffer<float>& getWork (int slot) const noexcept { return slot == 0 ? work1 : work2; }

private:
    void stopAtEnd (int playedState, int startPosition) noexcept;
    void storePosition (int startPosition, int newPosition) noexcept;

    juce::AudioBuffer<float> source1, source2, work1, work2;
    std::atomic<int> length1 { 0 }, length2 { 0 };
    juce::SpinLock lock;

    std::atomic<int> playPosition { 0 };
    std::atomic<bool> loopEnabled { true };
    std::atomic<int> transportState { stopped };
    std::atomic<juce::uint32> blockCount { 0 };
};

} // namespace TS
