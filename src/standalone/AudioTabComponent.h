#pragma once

#include "ui/WaveformDisplayComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace TS
{

/** The page behind the standalone editor's "Audio 1" and "Audio 2" tabs: picks and
    decodes one audio file (stepped through the "samples" folder with "<" and ">", or
    chosen with "Load"), shows its waveform with a playhead, and auditions it alone
    with its own Play/Stop button. It reaches the processor only through its three
    callbacks, which the editor wires. Message thread only. */
class AudioTabComponent : public juce::Component
{
public:
    explicit AudioTabComponent (juce::AudioFormatManager& formatManager);
    ~AudioTabComponent() override;

    /** A file has been decoded: its samples (non-finite ones read as 0) and rate. */
    std::function<void (const juce::AudioBuffer<float>&, double)> onFileLoaded;
    /** This tab's Play was pressed (with a file loaded). */
    std::function<void()> onPlay;
    /** This tab's Stop was pressed. */
    std::function<void()> onStop;

    /** Buttons shown only in the standalone application; elsewhere the label says the
        audio comes from the host track. */
    void setStandalone (bool isStandalone);

    /** Loads the first file of the samples folder whose name without extension equals
        name exactly; does nothing when none matches. Returns whether a file was loaded
        (a match that cannot be decoded shows why in the name label). */
    bool loadByName (const juce::String& name);

    /** Forwards the played fraction of the file (0..1) to the waveform's playhead. */
    void setPlayheadFraction (double fraction);

    /** A file chosen in the "Load" dialog: decoded and loaded; when it lies in the
        samples folder, the folder list continues from its position. */
    void loadChosenFile (const juce::File& file);

    /** The folder whose "samples" subfolder holds the demo loops and where "Load"
        opens; by default the product's data folder (defaultSampleDirectory()). */
    void setSampleDirectory (const juce::File& directory);
    const juce::File& getSampleDirectory() const noexcept { return sampleDirectory; }

    /** ~/.local/share/Tessaron on Linux (where ./run.sh installs the demo loops), the
        user's application-data folder's "Tessaron" elsewhere. */
    static juce::File defaultSampleDirectory();

    /** Makes defaultSampleDirectory() return directory for tabs created from now on (an
        empty File restores the product's data folder). For tests, which must not read
        or write the user's own folders. Message thread. */
    static void overrideDefaultSampleDirectory (const juce::File& directory);

    //==============================================================================
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    WaveformDisplayComponent& getWaveform() noexcept { return waveform; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isPlaying() const noexcept { return playing; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    const juce::StringArray& getFileList() const noexcept { return files; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void scanFolder();
    bool loadEntry (int index);
    void step (int delta);
    void togglePlay();
    void openChooser();

    /** Decodes file into buffer and sampleRate; on failure leaves both as they were and
        returns the reason shown to the user (an empty string on success). */
    juce::String decode (const juce::File& file);
    void showLoaded (const juce::String& name);

    juce::AudioFormatManager& formatManager;
    WaveformDisplayComponent waveform;
    juce::TextButton playButton { "Play" }, loadButton { "Load" }, prevButton { "<" }, nextButton { ">" };
    juce::Label nameLabel;

    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    bool playing = false;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::StringArray files;
    int currentIndex = -1;
    juce::File sampleDirectory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTabComponent)
};

} // namespace TS
