#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TS
{

/** A vertical peak meter over 60 dB: a rounded trough in the scheme's control colour with
    a bar in its accent colour growing from the bottom. The owner applies the ballistics
    (attack and decay) and stores the result with setLevel. Message thread only. */
class LevelMeterComponent : public juce::Component
{
public:
    LevelMeterComponent() = default;

    /** Linear amplitude, 1.0 = full scale. Does not repaint; the owner repaints after feeding. */
    void setLevel (float newLevel) noexcept { level = newLevel; }
    float getLevel() const noexcept { return level; }

    /** The decayed level after one 30 Hz tick: instant attack to the new peak (clamped to
        0..4), otherwise the excess over the peak decays by 0.82 per tick. */
    static float nextLevel (float current, float peak) noexcept;

    void paint (juce::Graphics&) override;

private:
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterComponent)
};

} // namespace TS
