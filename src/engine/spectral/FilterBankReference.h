#pragma once

#include "core/EngineSettings.h"
#include "FilterBankBands.h"

#include <vector>

namespace TS
{

/** The filter-bank vocoders written the slow, obvious way: band records and
    per-channel band states as plain arrays of records, every sample walking every band
    in order. It is what the vector code is tested and benchmarked against; the engine
    does not use it. Same contracts as FilterBankVocoder. */
class FilterBankReference
{
public:
    /** Allocates 1024 band records and zeroed states for numChannels channels (allocates). */
    void prepare (int numChannels);

    /** Per-block setup with the same cache keys and resets as FilterBankVocoder::update. */
    void update (int numBands, int numChannels, double sampleRate, const EngineSettings& settings);

    /** Classic Vocoder output for channel ch (in1 = modulator, in2 = carrier). */
    void processClassic (int ch, const float* in1, const float* in2, float* out, int numSamples);

    /** Distorted Vocoder output for channel ch. */
    void processDistorted (int ch, const float* in1, const float* in2, float* out, int numSamples,
                           const EngineSettings& settings);

    int getNumBands() const noexcept { return numBands; }

    /** Envelope of band (0..1023) in channel ch (of the band filter's output). */
    float getEnvelope (int ch, int band) const { return states[(std::size_t) ch][(std::size_t) band].envelope; }
    const FilterBankBand& getBand (int index) const { return bands[(std::size_t) index]; }

private:
    /** Runs the band step of every band for one sample and returns the band sum. */
    float step (std::vector<FilterBankBandState>& state, float c, float m, bool normalise);

    std::vector<FilterBankBand> bands;
    std::vector<std::vector<FilterBankBandState>> states;
    int numBands = 0, numChannelsCached = 0;
    double sampleRateCached = 0.0;
    float attackMsCached = -1.0f, releaseMsCached = -1.0f, hfDbCached = 0.0f;
    bool hfValid = false;
    float attackCoef = 1.0f, releaseCoef = 1.0f;
};

} // namespace TS
