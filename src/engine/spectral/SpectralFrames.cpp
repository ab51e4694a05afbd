#include "SpectralFrames.h"

#include <cmath>

namespace TS
{

bool SpectralFrames::configure (int order, int numChannels, double sampleRate)
{
    numChannels = std::max (0, numChannels);
    order = std::clamp (order, 1, 16);

    if (order == cachedOrder && numChannels == cachedChannelCount && sampleRate == cachedSampleRate)
        return false;

    cachedOrder = order;
    cachedChannelCount = numChannels;
    cachedSampleRate = sampleRate;
    size = 1 << cachedOrder;
    hop = std::max (1, size / 4);

    // The old transform goes before the new one is made.
    fft.reset();
    fft = std::make_unique<RealFft> (cachedOrder);

    window.resize ((size_t) size);
    synthesisWindow.resize ((size_t) size);
    const double twoPi = 2.0 * 3.14159265358979323846;

    for (int i = 0; i < size; ++i)
    {
        window[(size_t) i] = (float) ((1.0 - std::cos (twoPi * i / (double) (size - 1))) * 0.4082483);
        synthesisWindow[(size_t) i] = window[(size_t) i] * fft->rawInverseScale();
    }

    for (auto* s : { &spectrumA, &spectrumB, &spectrumOut })
        s->allocate ((size_t) (2 * size));

    channels.assign ((size_t) numChannels, SpectralFrameChannel {});

    for (auto& c : channels)
    {
        c.ringA.assign ((size_t) size, 0.0f);
        c.ringB.assign ((size_t) size, 0.0f);
        c.accumulator.assign ((size_t) size, 0.0f);
    }

    return true;
}

} // namespace TS
