// The blend page frame: the status strip's hold and warning rules, the mode selector and its
// stepping buttons, the direction button, the settings view and the page's own colours.
// Buttons are clicked through a real window's peer.

#include "support/EditorTestSupport.h"

#include "core/ModeTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace TS;
using namespace TS::test;

namespace
{
/** A plug-in editor in its own window. */
struct PageFixture : ::testing::Test
{
    PageFixture()
    {
        editor = std::make_unique<TessaronPluginEditor> (processor);
        // Stops the editor's own timer, so its callback cannot change the page between a test's
        // action and its check.
        editor->stopTimer();
        // The clicks go through a window peer, which a component has only once it is on the
        // desktop.
        showOnDesktop (*editor);
    }

    BlendComponent& page() { return editor->getBlendPage(); }
    juce::TextButton& button (const char* id) { return widget<juce::TextButton> (page(), id); }
    juce::ComboBox& modeSelector() { return widget<juce::ComboBox> (page(), "modeSelector"); }

    // Sets a choice the way a host does. The parameter expects a normalised value, so the index is
    // converted first, and the notification carries the change to the page.
    void setChoice (const char* id, int index)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) index));
    }

    // The raw parameter value is the plain index held as a float, so rounding is enough and no
    // conversion from 0..1 is needed.
    int choice (const char* id) const
    {
        return juce::roundToInt (processor.parameters.getRawParameterValue (id)->load());
    }

    // Declared before `editor` because members are destroyed in reverse order: the editor refers
    // to the processor and has to go first.
    TessaronAudioProcessor processor;
    std::unique_ptr<TessaronPluginEditor> editor;
};

// Plays the timer by calling its callback directly, without a message loop or real waiting. The
// limit of 1000 ticks keeps a timer that does not stop itself from hanging the test.
void runOut (BlendComponent& page)
{
    for (int i = 0; i < 1000 && page.isTimerRunning(); ++i)
        page.timerCallback();
}
} // namespace

//==============================================================================
TEST (StatusStrip, HeldTextsWarningsAndModeStatus)
{
    // The page is built here without an editor or a window, since this test needs nothing but its
    // status methods and its timer callback.
    TessaronAudioProcessor processor;
    BlendComponent page (processor);
    const auto red = juce::Colour (BlendComponent::warningColour);
    const auto text = lightScheme.text;

    // A text held for 60 ticks clears on the 60th and the timer stops itself.
    page.showStatus ("Steps cleared.", 60);
    EXPECT_TRUE (page.isTimerRunning());
    // 59 ticks leave the text standing, and the single call after the check is the 60th. An
    // off-by-one in the countdown fails on one side or the other.
    for (int i = 0; i < 59; ++i)
        page.timerCallback();
    EXPECT_EQ (page.getStatusText(), "Steps cleared.");
    page.timerCallback();
    EXPECT_EQ (page.getStatusText(), "");
    EXPECT_FALSE (page.isTimerRunning());

    // Nothing held: a warning shows at once in red, an empty one clears at once.
    page.setWarning ("W");
    EXPECT_EQ (page.getStatusText(), "W");
    EXPECT_EQ (page.getStatusColour(), red);
    page.setWarning ({});
    EXPECT_EQ (page.getStatusText(), "");
    EXPECT_EQ (page.getStatusColour(), text);

    // A warning set while a text is held waits for the hold to run out.
    page.showStatus ("Held", 60);
    page.setWarning ("W");
    // The hold protects both the text and its colour, so the strip must not turn red while "Held"
    // is still shown.
    EXPECT_EQ (page.getStatusText(), "Held");
    EXPECT_EQ (page.getStatusColour(), text);
    runOut (page);
    EXPECT_EQ (page.getStatusText(), "W");
    EXPECT_EQ (page.getStatusColour(), red);

    // ... and one cleared while held leaves an empty strip.
    page.showStatus ("Held", 60);
    // Clearing during a hold drops the pending warning "W" left from the block above. Otherwise it
    // would come back when the hold runs out.
    page.setWarning ({});
    runOut (page);
    EXPECT_EQ (page.getStatusText(), "");

    // 0 ticks: kept until replaced, no timer.
    page.showStatus ("Until replaced", 0);
    EXPECT_FALSE (page.isTimerRunning());
    EXPECT_EQ (page.getStatusTicks(), 0);

    // Starts a hold first to show that the mode status does not wait for it: the text changes at
    // once, the tick count drops to 0 and the timer stops.
    page.showStatus ("Held", 60);
    page.postModeStatus();
    // The processor is new, so this is the description of its default mode.
    EXPECT_EQ (page.getStatusText(), "Mode: Classic Vocoder. Analogue-style vocoder. Imprints Audio 1's spectral "
                                     "shape onto Audio 2 with an organic character.");
    EXPECT_EQ (page.getStatusTicks(), 0);
    EXPECT_FALSE (page.isTimerRunning());
}

TEST (ModeSelector, SixSectionsOfTwentyFiveModesInTableOrder)
{
    TessaronAudioProcessor processor;
    BlendComponent page (processor);
    auto& selector = widget<juce::ComboBox> (page, "modeSelector");

    juce::StringArray headings, firstModes;
    bool takeNext = false;
    int items = 0;

    // Walks the selector's menu in display order. `items` counts the selectable entries and
    // doubles as the index into `kModeTable`, so a missing, extra or swapped entry shifts the
    // comparisons that follow it.
    for (juce::PopupMenu::MenuItemIterator it (*selector.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            headings.add (item.text);
            takeNext = true;
        }
        else if (item.itemID != 0)
        {
            EXPECT_EQ (item.text, kModeTable[items].name);
            EXPECT_EQ (item.itemID, kModeTable[items].id);
            ++items;
            // `std::exchange` reads the flag and clears it in one step, so just the first entry
            // after each heading is recorded.
            if (std::exchange (takeNext, false))
                firstModes.add (item.text);
        }
    }

    EXPECT_EQ (items, 25);
    EXPECT_EQ (headings, juce::StringArray ({ "Spectral", "Modulation", "Stochastic", "Dynamics", "Math", "Granular" }));
    EXPECT_EQ (firstModes, juce::StringArray ({ "Classic Vocoder", "Frequency Modulation (FM)", "Probabilistic",
                                                "Sidechain Duck", "Min", "Rain" }));
}

TEST (SettingsView, RowsAndPanelForAnySize)
{
    TessaronPluginEditor::PluginLookAndFeel lookAndFeel;
    // The scheme is set on the look-and-feel and that is installed before `applyScheme`, which
    // takes no scheme argument of its own.
    lookAndFeel.scheme = &darkScheme;
    SettingsViewComponent view;
    view.setLookAndFeel (&lookAndFeel);
    view.applyScheme();

    juce::Label* build = nullptr;
    juce::HyperlinkButton* link = nullptr;
    juce::TextButton* theme = nullptr;
    for (auto* c : view.getChildren())
    {
        // Several children may be labels, so the build label is picked out by its text. The two
        // buttons are told apart by their type.
        if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getText() == "1.1.0.204P")
            build = l;
        if (auto* h = dynamic_cast<juce::HyperlinkButton*> (c))
            link = h;
        else if (auto* b = dynamic_cast<juce::TextButton*> (c))
            theme = b;
    }
    // A fatal check, because the three pointers are dereferenced from here on.
    ASSERT_TRUE (build != nullptr && link != nullptr && theme != nullptr);
    EXPECT_EQ (theme->getButtonText(), "Dark");
    EXPECT_EQ (link->getButtonText(), SettingsViewComponent::manualUrl());
    EXPECT_EQ (link->getURL().toString (false), SettingsViewComponent::manualUrl());
    EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), darkScheme.accent);

    view.setSize (674, 450);
    view.setSectionHeights (117);
    // Recovers the width of the label column from the theme button, which starts 20 px plus that
    // width from the left. The expected bounds then do not depend on how wide the font draws the
    // labels.
    const int g = theme->getX() - 20;
    // The rows are 22 px high and 30 px apart, at y = 34, 64 and 94. The build and link rows end
    // 20 px before the right edge: 20 + g + (674 - g - 40) = 654.
    EXPECT_EQ (theme->getBounds(), juce::Rectangle<int> (20 + g, 34, 70, 22));
    EXPECT_EQ (build->getBounds(), juce::Rectangle<int> (20 + g, 64, 674 - g - 40, 22));
    EXPECT_EQ (link->getBounds(), juce::Rectangle<int> (20 + g, 94, 674 - g - 40, 22));

    auto image = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (300, 60), darkScheme.panel);
    EXPECT_EQ (image.getPixelAt (0, 60), darkScheme.panelBorder);
    EXPECT_EQ (image.getPixelAt (300, 200).getAlpha(), 0) << "nothing painted below the panel";

    // Narrower than the label column: the values get no width; no height: no panel, rows still placed.
    view.setSize (g + 30, 450);
    // The formula would give g + 30 - g - 40 = -10 here, and the width has to stop at 0.
    EXPECT_EQ (build->getWidth(), 0);
    view.setSectionHeights (0);
    EXPECT_EQ (theme->getY(), 34);
    image = view.createComponentSnapshot (view.getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (5, 60).getAlpha(), 0);

    // Detaches the view while both objects are alive, so that nothing refers to the look-and-feel
    // when it is destroyed.
    view.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (PageFixture, ArrowButtonsStepThroughTheModesWithWrapAround)
{
    // Starts on the last of the 25 modes, so the next step has to wrap to index 0 and the step
    // back has to wrap to 24 again. The third click is an ordinary step down to 23.
    setChoice ("mode", 24);
    EXPECT_EQ (modeSelector().getText(), "Cloud");

    click (button ("nextMode"));
    EXPECT_EQ (modeSelector().getText(), "Classic Vocoder");
    EXPECT_EQ (choice ("mode"), 0);
    EXPECT_TRUE (page().getStatusText().startsWith ("Mode: Classic Vocoder. "));

    click (button ("previousMode"));
    EXPECT_EQ (modeSelector().getText(), "Cloud");
    EXPECT_EQ (choice ("mode"), 24);

    click (button ("previousMode"));
    EXPECT_EQ (modeSelector().getText(), "Hail");
    EXPECT_EQ (page().getStatusText(), juce::String ("Mode: Hail. ") + kModeTable[23].description);
}

TEST_F (PageFixture, DirectionButtonFlipsTheRoutingAndExplainsIt)
{
    auto& direction = button ("direction");
    EXPECT_EQ (direction.getButtonText(), "1 > 2");

    setChoice ("direction", 2); // a host or a project sets "1 > 1"
    EXPECT_EQ (direction.getButtonText(), "1 > 1");

    struct Step
    {
        const char* text;
        int index;
        const char* status;
    };
    // The first click starts from index 2, which the button itself does not produce, and has to
    // lead to 0. After that the clicks alternate between 1 and 0.
    const Step steps[] = {
        { "1 > 2", 0, "Direction 1 > 2: Audio 1 modulates Audio 2. Default routing." },
        { "2 > 1", 1, "Direction 2 > 1: Audio 2 modulates Audio 1. Roles swapped." },
        { "1 > 2", 0, "Direction 1 > 2: Audio 1 modulates Audio 2. Default routing." },
    };

    for (const auto& step : steps)
    {
        click (direction);
        EXPECT_EQ (direction.getButtonText(), step.text);
        EXPECT_EQ (choice ("direction"), step.index);
        EXPECT_EQ (page().getStatusText(), step.status);
        EXPECT_EQ (page().getStatusTicks(), 60);
    }
}

TEST_F (PageFixture, DirectionButtonIsHiddenForSymmetricModes)
{
    // The names are written out here instead of asking the mode table's own rule, so a change to
    // that rule shows up as a failure.
    const juce::StringArray symmetric { "Ring Modulation (RM)", "Subtract", "Min", "Max",
                                        "XOR",                  "Absolute Difference", "Add" };

    for (int row = 0; row < kNumModes; ++row)
    {
        setChoice ("mode", row);
        SCOPED_TRACE (kModeTable[row].name);
        EXPECT_EQ (button ("direction").isVisible(), ! symmetric.contains (kModeTable[row].name));
    }
}

//==============================================================================
TEST_F (PageFixture, SettingsViewReplacesThePanelsUntilClosed)
{
    const auto& s = lightScheme;
    auto& settings = *findById (page(), "settingsView");
    auto& meter = *findById (page(), "meterA1");
    // The area of the LEVELS title in editor coordinates. A closest distance of 0 means that some
    // pixel has exactly the heading colour; more than 60 means that nothing there comes near it.
    const auto levelsTitle = juce::Rectangle<int> (511, 73, 60, 16);

    EXPECT_FALSE (settings.isVisible());
    EXPECT_EQ (closestPixelDistance (snapshot (*editor), levelsTitle, s.heading), 0);

    click (button ("settings"));
    EXPECT_TRUE (page().isSettingsOpen());
    EXPECT_TRUE (settings.isVisible());
    EXPECT_FALSE (meter.isVisible());

    auto image = snapshot (*editor);
    EXPECT_GT (closestPixelDistance (image, levelsTitle, s.heading), 60) << "no LEVELS title";
    // x = 23 is the left edge of the panels. With the MODULATOR panel gone this pixel shows the
    // page background, and it is the border colour again once the view is closed.
    EXPECT_EQ (image.getPixelAt (23, 420), s.background) << "no MODULATOR panel";
    EXPECT_EQ (image.getPixelAt (23, 38), s.panelBorder) << "the top bar stays";
    EXPECT_EQ (image.getPixelAt (23, 540), s.panelBorder) << "the status strip stays";

    // The top bar stays usable; a mode change brings nothing of the panels back.
    setChoice ("mode", 23); // Hail
    // Steps from 23 to 24. A mode change lays out the dials again, which must not make widgets
    // visible while the settings view is open.
    click (button ("nextMode"));
    EXPECT_EQ (modeSelector().getText(), "Cloud");
    EXPECT_FALSE (meter.isVisible());
    EXPECT_TRUE (settings.isVisible());
    EXPECT_GT (closestPixelDistance (snapshot (*editor), levelsTitle, s.heading), 60);

    // The direction button still follows the mode while the view is open.
    setChoice ("mode", 14); // Min
    EXPECT_FALSE (button ("direction").isVisible());

    // The same button closes the view, so a second click has to bring the meter and the panels
    // back.
    click (button ("settings"));
    EXPECT_FALSE (page().isSettingsOpen());
    EXPECT_FALSE (settings.isVisible());
    EXPECT_TRUE (meter.isVisible());
    EXPECT_EQ (snapshot (*editor).getPixelAt (23, 420), s.panelBorder);
}

TEST_F (PageFixture, SchemeRecoloursThePageAndItsOwnLookAndFeels)
{
    page().postModeStatus(); // a text held until replaced

    // Going to 1 and then back to 0 makes the second pass undo the first, so a colour that is set
    // once and not refreshed is caught.
    for (const int theme : { 1, 0 })
    {
        processor.themeIndex = theme;
        editor->applyTheme();
        const auto& s = processor.getCurrentScheme();
        SCOPED_TRACE (s.isDark ? "dark" : "light");

        auto& selector = modeSelector();
        // The popup menu takes its colours from the selector's look-and-feel rather than from the
        // box, so these have to be refreshed separately from the box's own colours.
        auto& menuLook = selector.getLookAndFeel();
        EXPECT_EQ (selector.findColour (juce::ComboBox::backgroundColourId), s.control);
        EXPECT_EQ (selector.findColour (juce::ComboBox::outlineColourId), s.controlBorder);
        EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), s.text);
        EXPECT_EQ (selector.findColour (juce::ComboBox::arrowColourId), s.text);
        EXPECT_EQ (menuLook.findColour (juce::PopupMenu::backgroundColourId), s.panel);
        EXPECT_EQ (menuLook.findColour (juce::PopupMenu::headerTextColourId), s.heading);
        EXPECT_EQ (menuLook.findColour (juce::PopupMenu::highlightedBackgroundColourId), s.accent);
        // The highlighted text is derived from the accent instead of being a scheme entry, so it
        // has to be worked out again whenever the accent changes.
        EXPECT_EQ (menuLook.findColour (juce::PopupMenu::highlightedTextColourId), s.accent.contrasting (0.8f));

        EXPECT_EQ (button ("nextMode").findColour (juce::TextButton::textColourOffId), s.text);
        EXPECT_EQ (button ("nextMode").findColour (juce::TextButton::buttonColourId), s.control);
        EXPECT_EQ (button ("settings").findColour (juce::TextButton::textColourOffId), s.text);
        EXPECT_EQ (button ("direction").findColour (juce::TextButton::buttonColourId), s.control);

        // The held mode text is re-coloured too, or it would be unreadable on the other theme.
        EXPECT_EQ (page().getStatusColour(), s.text);

        const auto image = snapshot (*editor);
        // A pixel inside the top bar, which shows that the new scheme reached the painting as well
        // as the widgets' colour settings.
        EXPECT_EQ (image.getPixelAt (443, 38), s.panel);
    }
}
