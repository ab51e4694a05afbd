#pragma once

#include "ui/LevelMeterComponent.h"
#include "ui/SettingsViewComponent.h"
#include "ui/blend/ArrowButtonLookAndFeel.h"
#include "ui/blend/FlatDotLookAndFeel.h"
#include "ui/blend/GearButtonLookAndFeel.h"
#include "ui/blend/NoArrowComboLookAndFeel.h"
#include "ui/blend/RoundedComboLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace TS
{

class TessaronAudioProcessor;

/** The blend page: top bar (mode selector, direction, randomisers, settings), the BLEND,
    LEVELS, TONE, MIX and MODULATOR panels, the status strip and the settings view laid over
    the panels. Designed at 720 x 572; the editor scales it as a whole. Every control is bound
    to a parameter through an attachment. Message thread only; it reads the processor's
    published values and writes nothing to the audio thread but parameters. */
class BlendComponent : public juce::Component,
                       public juce::Timer
{
public:
    using FlatDotLookAndFeel = TS::FlatDotLookAndFeel;
    using NoArrowComboLookAndFeel = TS::NoArrowComboLookAndFeel;
    using RoundedComboLookAndFeel = TS::RoundedComboLookAndFeel;
    using ArrowButtonLookAndFeel = TS::ArrowButtonLookAndFeel;
    using GearButtonLookAndFeel = TS::GearButtonLookAndFeel;

    /** Rectangles of the page's panels, in page units, as the last layout placed them. */
    struct PanelLayout
    {
        juce::Rectangle<int> topBar, blend, levels, tone, mix, modulator, status;
    };

    explicit BlendComponent (TessaronAudioProcessor&);
    ~BlendComponent() override;

    //==============================================================================
    /** Shows text on the status strip for ticks 30 Hz ticks (0 or less: until replaced). */
    void showStatus (const juce::String& text, int ticks);
    /** The persistent warning shown whenever no status text is held; empty clears it. */
    void setWarning (const juce::String& text);
    /** "Mode: " + name + ". " + description of the selected mode, held until replaced. */
    void postModeStatus();

    /** One new peak per meter (linear), every editor tick; applies the meter ballistics. */
    void setLevels (float level1, float level2, float levelOut);

    /** Re-reads the processor's scheme and recolours the page and its look-and-feels. */
    void applyScheme();

    /** Shows the current mode's controls and lays the page out again. */
    void updateModePanel();
    /** True for the modes where swapping the inputs makes no difference (the direction
        button is hidden): every Math mode except Divide and Sign Multiply. */
    bool isSymmetricMode() const;

    /** Selects the mode delta rows away, wrapping around at both ends. */
    void stepMode (int delta);

    /** Shows the settings view in place of the panels (true) or the panels again (false). */
    void setSettingsOpen (bool open);
    bool isSettingsOpen() const noexcept { return settingsOpen; }

    /** Modulator phase in [0, 1), or -1 when the selected modulator is off; every editor tick. */
    void setPlayhead (double phase);
    /** Reloads the step editor from the processor's step store (after a state restore). */
    void reloadSteps();
    /** The modulator the panel edits: 0 or 1. */
    int getSelectedModulator() const noexcept { return selectedModulator; }

    /** Set by the editor: toggle the theme, then recolour. Called by the settings view. */
    std::function<void()> onToggleTheme;

    int getStatusTicks() const noexcept { return statusTicks; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::Colour getStatusColour() const { return statusLabel.findColour (juce::Label::textColourId); }
    const juce::String& getWarningText() const noexcept { return warningText; }
    const PanelLayout& getPanelLayout() const noexcept { return panels; }

    /** Colour of a warning on the status strip. */
    static constexpr juce::uint32 warningColour = 0xffff4040;

    //==============================================================================
    /** Status hold, 30 Hz while a text is held: counts down, then shows the warning (or
        clears the strip) and stops itself. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buildMeters();
    void buildStatusStrip();
    void buildTopBar();
    void buildModeSelector();
    void buildDirectionButton();
    void buildSettingsView();

    void layoutTopBar (int x0, int y);
    void layoutLevelsPanel (int x0, int y1);

    void flipDirection();
    void setStatusColour (juce::Colour colour);
    int selectedModeRow() const;
    const Scheme& currentScheme() const;

    /** Every widget that uses one of the page's own look-and-feels (detached on destruction). */
    juce::Array<juce::Component*> widgetsWithOwnLookAndFeel();

    TessaronAudioProcessor& processor;
    juce::AudioProcessorValueTreeState* state;

    // The page's own look-and-feels come first so that they outlive every widget using them.
    FlatDotLookAndFeel flatDotLookAndFeel;
    NoArrowComboLookAndFeel noArrowComboLookAndFeel;
    RoundedComboLookAndFeel roundedComboLookAndFeel;
    ArrowButtonLookAndFeel arrowButtonLookAndFeel;
    GearButtonLookAndFeel gearButtonLookAndFeel;

    LevelMeterComponent meterA1, meterA2, meterOut;
    juce::Label meterLabelA1, meterLabelA2, meterLabelOut;

    juce::Label statusLabel;
    int statusTicks = 0;
    juce::String warningText;
    bool statusShowsWarning = false;

    juce::ComboBox modeSelector;
    juce::TextButton previousModeButton { "<" }, nextModeButton { ">" };
    juce::TextButton randomizeBlendButton { "Randomize" }, randomizeAllButton { "All" };
    juce::TextButton settingsButton;
    std::unique_ptr<SettingsViewComponent> settingsView;

    // Mode dials, TONE, MIX, volume and clip dials with their captions: added here.

    juce::TextButton directionButton { "1 > 2" };

    // Modulator panel widgets (step editor, on/off, step shift, Clear, Randomize,
    // length boxes, smoothing): added here.
    int selectedModulator = 0;

    // Attachments after the widgets: they are destroyed first and detach cleanly.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;
    std::unique_ptr<juce::ParameterAttachment> directionAttachment;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;

    bool settingsOpen = false;
    PanelLayout panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlendComponent)
};

} // namespace TS
