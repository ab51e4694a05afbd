/*
 * Keeps recent samples of both dry signals in per-channel rings and hands back the latest block
 * shifted into the past. write() stores a block and remembers where it began; read() steps back
 * from that point, so it depends on a write() for the same channel first.
 */
#include "DryDelay.h"

#include <algorithm>
#include <cstring>

namespace TS
{

void DryDelay::prepare (int numChannels, int maximumBlockSize)
{
    const auto channels = (size_t) std::max (1, numChannels);
    blockLength = std::max (1, maximumBlockSize);
    // The extra block of room keeps a block from overwriting the samples that a read at kMaxDelay
    // still needs.
    ringLength = kMaxDelay + blockLength;

    rings.assign (channels * 2 * (size_t) ringLength, 0.0f);
    scratch.assign (channels * 2 * (size_t) blockLength, 0.0f);
    writePositions.assign (channels, 0);
    blockStarts.assign (channels, 0);
}

void DryDelay::write (int ch, const float* dry1, const float* dry2, int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, blockLength);
    const int start = writePositions[(size_t) ch];
    // With ringLength 10, start 8 and n 4, two samples go at the end and two wrap to index 0.
    const int first = std::min (n, ringLength - start);

    const float* sources[2] = { dry1, dry2 };

    for (int signal = 0; signal < 2; ++signal)
    {
        float* r = ring (signal, ch);
        const float* src = sources[signal];

        if (src != nullptr)
        {
            std::memcpy (r + start, src, sizeof (float) * (size_t) first);
            std::memcpy (r, src + first, sizeof (float) * (size_t) (n - first));
        }
        else
        {
            std::fill (r + start, r + start + first, 0.0f);
            std::fill (r, r + (n - first), 0.0f);
        }
    }

    blockStarts[(size_t) ch] = start;
    writePositions[(size_t) ch] = start + n < ringLength ? start + n : start + n - ringLength;
}

const float* DryDelay::read (int signal, int ch, int delaySamples, int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, blockLength);
    const int delay = std::clamp (delaySamples, 0, kMaxDelay);

    int start = blockStarts[(size_t) ch] - delay;
    // delay is always below ringLength, so one addition is enough to wrap.
    if (start < 0)
        start += ringLength;

    const float* r = ring (signal, ch);

    if (start + n <= ringLength)
        return r + start;

    // Each channel and signal has its own slot, so wrapped reads of both signals can be held
    // together.
    float* out = scratch.data() + ((size_t) ch * 2 + (size_t) signal) * (size_t) blockLength;
    const int first = ringLength - start;
    std::memcpy (out, r + start, sizeof (float) * (size_t) first);
    std::memcpy (out + first, r, sizeof (float) * (size_t) (n - first));
    return out;
}

} // namespace TS
