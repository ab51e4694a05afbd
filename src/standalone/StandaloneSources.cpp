#include "StandaloneSources.h"
#include "engine/NonFiniteGuard.h"


namespace TS
{

namespace
{
/** Copies n samples of source channel min(channel, channels - 1) from position `from`
    into dest at `at`; samples at or beyond `length` (the shorter file's padding) and
    a cleared source give silence. */
void copyPadded (juce::AudioBuffer<float>& dest, int channel, int at, const juce::AudioBuffer<float>& source,
                 int length, int from, int n) noexcept
{
    const int available = source.hasBeenCleared() ? 0 : juce::jlimit (0, n, length - from);

    if (available > 0)
        dest.copyFrom (channel, at, source, juce::jmin (channel, source.getNumChannels() - 1), from, available);

    if (available < n)
        dest.clear (channel, at + available, n - available);
}
} // namespace

void StandaloneSources::prepare (int numChannels, int maximumBlockSize)
{
    const juce::SpinLock::ScopedLockType scoped (lock);
    const int channels = juce::jmax (numChannels, work1.getNumChannels());
    const int samples = juce::jmax (maximumBlockSize, work1.getNumSamples());
    work1.setSize (channels, samples, false, true, true);
    work2.setSize (channels, samples, false, true, true);
}

bool StandaloneSources::load (int slot, const juce::AudioBuffer<float>& buffer)
{
    if (slot != 0 && slot != 1)
        return false;

    // Decoded outside the lock, so the audio thread loses at most the block of the swap.
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (buffer);

    for (int ch = 0; ch < copy.getNumChannels(); ++ch)
        zeroNonFinite (copy.getWritePointer (ch), copy.getNumSamples());

    const int length = copy.getNumChannels() > 0 ? copy.getNumSamples() : 0;

    const juce::SpinLock::ScopedLockType scoped (lock);
    auto& source = slot == 0 ? source1 : source2;
    std::swap (source, copy);
    (slot == 0 ? length1 : length2).store (length);
    playPosition.exchange (0);
    return true;
    // `copy` (the old source) is freed here, after the lock is released.
}

void StandaloneSources::setTransport (int state) noexcept
{
    if (state != transportState.load())
        playPosition.exchange (0);

    transportState.exchange (state);
}

int StandaloneSources::getLength (int slot) const noexcept
{
    return slot == 0 ? length1.load() : (slot == 1 ? length2.load() : 0);
}

void StandaloneSources::stopAtEnd (int playedState, int startPosition) noexcept
{
    // Only stop the state this block played; a Play pressed meanwhile wins.
    if (transportState.compare_exchange_strong (playedState, stopped))
        storePosition (startPosition, 0);
}

void StandaloneSources::storePosition (int startPosition, int newPosition) noexcept
{
    // A transport change during the block has restarted the position; keep that.
    playPosition.compare_exchange_strong (startPosition, newPosition);
}

StandaloneSources::Single StandaloneSources::playSingle (int slot, juce::AudioBuffer<float>& out) noexcept
{
    const auto& source = slot == 0 ? source1 : source2;
    const int length = getLength (slot);
    const int numSamples = out.getNumSamples();
    const int playedState = slot == 0 ? audio1Alone : audio2Alone;
    const bool loop = loopEnabled.load();

    if (length == 0)
    {
        out.clear();
        return Single::silent;
    }

    const int start = playPosition.load();
    int p = start;

    if (p >= length || p < 0)
    {
        if (! loop)
        {
            out.clear();
            stopAtEnd (playedState, start);
            return Single::ended;
        }
        p = 0;
    }

    int written = 0;
    while (written < numSamples)
    {
        const int n = juce::jmin (length - p, numSamples - written);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            copyPadded (out, ch, written, source, length, p, n);

        p += n;
        written += n;

        if (p >= length)
        {
            if (! loop)
            {
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    out.clear (ch, written, numSamples - written);
                stopAtEnd (playedState, start);
                return Single::ended;
            }
            p = 0;
        }
    }

    storePosition (start, p);
    return Single::played;
}

int StandaloneSources::fillBlend (int numChannels, int numSamples) noexcept
{
    const int l1 = getLength (0), l2 = getLength (1);
    const int length = juce::jmax (l1, l2);
    const bool loop = loopEnabled.load();

    if (l1 == 0 || l2 == 0)
        return -1;

    const int start = playPosition.load();
    int p = start;

    if (p >= length || p < 0)
    {
        if (! loop)
        {
            stopAtEnd (blending, start);
            return -1;
        }
        p = 0;
    }

    // Grows only past the prepared size; never shrinks the allocation.
    work1.setSize (numChannels, numSamples, false, false, true);
    work2.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        int q = p, i = 0;
        while (i < numSamples)
        {
            if (q >= length)
            {
                if (! loop)
                {
                    work1.clear (ch, i, numSamples - i);
                    work2.clear (ch, i, numSamples - i);
                    break;
                }
                q = 0;
            }

            const int n = juce::jmin (numSamples - i, length - q);
            copyPadded (work1, ch, i, source1, l1, q, n);
            copyPadded (work2, ch, i, source2, l2, q, n);
            q += n;
            i += n;
        }
    }

    // 64-bit sum: a position near INT_MAX plus a block must not overflow.
    const auto next = (juce::int64) p + numSamples;
    const int newPosition = next < length ? (int) next : (loop ? (int) (next % length) : length);
    storePosition (start, newPosition);
    return p;
}

} // namespace TS
