#pragma once

#include "EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace TS
{

/** Captures the raw parameter values into an EngineSettings record once per block.
    Holds the parameters' atomic raw-value pointers, looked up once at construction,
    so a block costs only atomic loads and one string comparison per dial. */
class EngineSettingsBuilder
{
public:
    explicit EngineSettingsBuilder (juce::AudioProcessorValueTreeState& state);

    /** Fills every block but the modulator block from the current parameter values,
        reading each per-mode dial through readDial(). Audio thread, no allocation. */
    void fill (EngineSettings& settings, int mathOp) const noexcept;

    /** The vocoder block's resolution as fill() reads it (through readDial). */
    int readResolution() const noexcept;

    /** mod2Value when the dial with this ID is modulator 2's current target, else the raw value. */
    float readDial (const char* paramId, const std::atomic<float>* raw) const noexcept;

    /** Raw value of any parameter by creation index (see kParameterIds). */
    float raw (int index) const noexcept { return values[index]->load (std::memory_order_relaxed); }

    /** Raw-value pointer of the parameter with this ID, or nullptr. */
    const std::atomic<float>* find (const char* paramId) const noexcept;

    /** Modulator 2's target for this block (nullptr: none) and the value it takes. */
    const char* mod2TargetId = nullptr;
    float mod2Value = 0.0f;

private:
    float dial (int index) const noexcept;

    std::atomic<float>* values[75] {};
};

} // namespace TS
