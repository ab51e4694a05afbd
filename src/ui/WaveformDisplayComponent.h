#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace TS
{

/** Overview of a decoded audio file (one min/max pair per 512 samples) with a
    playhead line. Shows "No waveform loaded" until a buffer with samples arrives.
    Its colours are fixed, apart from the background, which follows the window
    background of the look-and-feel. Message thread only. */
class WaveformDisplayComponent : public juce::Component
{
public:
    static constexpr const char* emptyText = "No waveform loaded";

    explicit WaveformDisplayComponent (juce::AudioFormatManager& formatManager);

    /** Replaces the overview with the whole buffer (copied into the thumbnail). */
    void setBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** Fraction of the file played, 0..1; 0 (stopped) or above 1 draws no line. */
    void setPlayheadFraction (double fraction);
    double getPlayheadFraction() const noexcept { return playhead; }

    /** True once a buffer with samples has been shown. */
    bool hasWaveform() const;

    void paint (juce::Graphics&) override;

private:
    juce::AudioThumbnailCache cache { 5 };
    juce::AudioThumbnail thumbnail;
    bool hasData = false;
    double playhead = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplayComponent)
};

} // namespace TS
