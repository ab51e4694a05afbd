#pragma once

#include "core/ModeTable.h"

#include <cstddef>
#include <vector>

namespace TS
{

/** Delays the two dry signals of the mix (Audio 1 and Audio 2) per output channel, so
    they line up with a wet signal that its algorithm has delayed by its latency.
    History is written continuously whatever the delay, so a change of delay between
    blocks reads real past samples. */
class DryDelay
{
public:
    /** Longest delay, in samples (the largest algorithm latency). */
    static constexpr int kMaxDelay = kMaxAlgorithmLatency;

    /** Allocates and zeroes two rings of kMaxDelay + maximumBlockSize samples per
        channel (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize);

    /** Appends numSamples (at most the prepared block size) of both dry signals of channel
        ch to its history; a null pointer appends silence. Call once per channel per block,
        before read(). Audio thread; no allocation. */
    void write (int ch, const float* dry1, const float* dry2, int numSamples) noexcept;

    /** The numSamples just written for channel ch, delayed by delaySamples (clamped to
        0..kMaxDelay); signal 0 is Audio 1, 1 is Audio 2. The pointer is valid until the
        next write() for that channel. Audio thread; no allocation. */
    const float* read (int signal, int ch, int delaySamples, int numSamples) noexcept;

private:
    float* ring (int signal, int ch) noexcept { return rings.data() + ((std::size_t) ch * 2 + (std::size_t) signal) * (std::size_t) ringLength; }

    int ringLength = 0, blockLength = 0;
    std::vector<float> rings;       // channels x 2 signals x ringLength
    std::vector<float> scratch;     // channels x 2 signals x blockLength, for reads that wrap
    std::vector<int> writePositions, blockStarts;   // per channel: next write index, start of the last write
};

} // namespace TS
