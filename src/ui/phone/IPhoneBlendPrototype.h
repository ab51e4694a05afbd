#pragma once

#include "ui/Scheme.h"
#include "ui/blend/FlatDotLookAndFeel.h"

#include <functional>
#include <vector>

namespace TS
{

/** A phone-sized (800 x 360) mock-up of the blend page: a top bar and two views, BLEND (dials and
    meters) and MOD (a 16-step modulator panel). A layout preview: its controls hold fixed values
    and are attached to nothing; only the view buttons and the theme button act.
    Colours come from the scheme of its look-and-feel (schemeOf) at every paint; the dials keep
    their own copy of the scheme, refreshed by refreshScheme(). Message thread only. */
class IPhoneBlendPrototype : public juce::Component
{
public:
    /** Draws the dials exactly as the blend page does. */
    using FlatDotLookAndFeel = TS::FlatDotLookAndFeel;

    enum View
    {
        blendView = 0,
        modView = 1
    };

    /** A painted panel of the current view; an empty title draws none. */
    struct Section
    {
        juce::Rectangle<int> bounds;
        juce::String title;
    };

    IPhoneBlendPrototype();
    ~IPhoneBlendPrototype() override;

    /** Switches to view 0 (BLEND) or 1 (MOD); does nothing when that view is already shown. */
    void setView (int newView);
    int getView() const noexcept { return view; }

    /** Re-reads the scheme through the look-and-feel into the dials and the theme button's text
        ("Light" while the dark scheme is current, "Dark" otherwise), tells the children the look
        changed (the combo boxes re-read their colours), then repaints. */
    void refreshScheme();

    /** Called by the theme button; the editor toggles the theme and calls refreshScheme(). */
    std::function<void()> onToggleTheme;

    /** The panels of the current view, as laid out by the last resized(). */
    const std::vector<Section>& getSections() const noexcept { return sections; }

    /** The step grid inside the MOD panel (empty in the BLEND view). */
    juce::Rectangle<int> getStepGrid() const noexcept { return stepGrid; }

    const FlatDotLookAndFeel& getDialLookAndFeel() const noexcept { return dialLookAndFeel; }

    /** Design size of the layout. */
    static constexpr int designWidth = 800;
    static constexpr int designHeight = 360;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Dial
    {
        juce::Slider slider;
        juce::Label label;
    };

    void addDial (Dial&, const juce::String& caption, std::vector<juce::Component*>& viewGroup);
    void addBar (Dial&, const juce::String& caption);
    void addLabel (juce::Label&, const juce::String& text, juce::Justification, std::vector<juce::Component*>& viewGroup);
    void addButton (juce::Button&, std::vector<juce::Component*>* viewGroup);
    void applyView();
    /** Place each view's children inside the page; return that view's panels, the description
        bar last. */
    std::vector<Section> layoutBlendView (juce::Rectangle<int> page);
    std::vector<Section> layoutModView (juce::Rectangle<int> page, juce::Rectangle<int>& stepGridOut);

    // Declared first so it outlives every dial that draws with it.
    FlatDotLookAndFeel dialLookAndFeel;

    int view = blendView;
    std::vector<Section> sections;
    juce::Rectangle<int> stepGrid;

    // Top bar
    juce::TextButton prevModeButton { "<" }, nextModeButton { ">" };
    juce::ComboBox modeBox;
    juce::TextButton directionButton { "1 > 2" }, randomModeButton { "Random" };
    juce::TextButton themeButton;
    juce::TextButton blendViewButton { "BLEND" }, modViewButton { "MOD" };

    // BLEND view
    Dial balance, tilt, drive, dcOffset, rectify;
    Dial audio1Bar, audio2Bar, outBar;
    Dial vol, clip;
    Dial lowCut, warmth, hiCut;
    Dial fx, sig1, sig2, morph;

    // MOD view
    juce::TextButton modOnButton { "On" }, shiftLeftButton { "<" }, clearButton { "Clear" },
        shiftRightButton { ">" }, randomStepsButton { "Random" };
    juce::Label lengthLabel, barsLabel, divLabel;
    juce::ComboBox barsBox, divisionBox;
    Dial smoothing;

    juce::Label descriptionLabel;

    std::vector<juce::Component*> blendViewComponents, modViewComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IPhoneBlendPrototype)
};

} // namespace TS
