/*
 * Drives the blend page with simulated mouse input and parameter changes, then checks the dials,
 * the status strip, the step editor and the processor against one another. The fixture owns an
 * editor window and a mouse working in page coordinates. Changes made through parameters stand for
 * host automation, while clicks and drags stand for the user, and several tests depend on that
 * difference. The randomize tests replay the expected draws on a generator of their own, then give
 * the system generator the same seed just before the click, so the order and number of draws is
 * part of what they check.
 */
#include "core/ModeTable.h"
#include "support/TestFolders.h"
#include "support/EditorWindow.h"
#include "support/MouseDriver.h"
#include "support/SeedSystemRandom.h"
#include "ui/blend/DialTable.h"
#include "ui/blend/HelpTexts.h"
#include "ui/blend/ModePanelRule.h"
#include "ui/blend/RandomBlendDraws.h"
#include "ui/blend/StepPatternGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

using namespace TS;

namespace
{
struct BlendPage : public ::testing::Test
{
    test::EditorWindow window;
    // Built from the page, so `window` has to stay declared above it.
    test::MouseDriver mouse { window.page() };

    BlendComponent& page() { return window.page(); }
    juce::Slider& dial (const char* id) { return window.find<juce::Slider> (id); }
    StepSequencerComponent& stepEditor() { return window.find<StepSequencerComponent> ("stepEditor"); }

    // Converts the component's own bounds into page coordinates, which is what the mouse driver
    // takes. This also works for widgets that are not direct children of the page.
    juce::Point<float> centreOf (juce::Component& c) { return page().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }
    juce::Point<float> inPage (juce::Component& c, juce::Point<float> local) { return page().getLocalPoint (&c, local); }

    void clickOn (juce::Component& c) { mouse.click (centreOf (c)); }

    void selectMode (const char* name)
    {
        window.setParameter ("mode", (float) modeIndexForName (name));
    }

    // Clicks only when the button is off, since a second click would switch the modulator off
    // again. The fatal check leaves just this helper, so a calling test carries on after a
    // failure.
    void switchModulatorOn()
    {
        auto& button = window.find<juce::TextButton> ("enableButton");
        if (! button.getToggleState())
            clickOn (button);
        ASSERT_TRUE (button.getToggleState());
    }
};
} // namespace

TEST_F (BlendPage, RendersEveryModeLayoutInBothThemesAtOneAndTwoTimes)
{
    // Writes 4 layouts x 2 themes x 2 sizes = 16 images. The test fails only if one cannot be
    // written; their contents are not compared.
    const auto dir = juce::File (TESSARON_TEST_TMP).getChildFile ("blend-page");
    TS::test::createFolder (dir);

    struct Shot
    {
        const char* name;
        const char* mode;
        bool pattern;
    };
    const Shot shots[] = { { "vocoder", "Distorted Vocoder", false },
                           { "math", "Divide", false },
                           { "granular", "Hail", false },
                           { "pattern", "Ring Modulation (RM)", true } };

    for (int theme = 0; theme < 2; ++theme)
    {
        for (const auto& shot : shots)
        {
            selectMode (shot.mode);
            if (shot.pattern)
            {
                // A fixed seed gives the same step pattern in each run, so the pattern image can
                // be compared between runs.
                test::seedSystemRandom (5);
                clickOn (window.find<juce::TextButton> ("randomizeMod"));
                // Puts the highlight on step index 4, since 0.3 x 16 = 4.8 is cut to a whole step.
                page().setPlayhead (0.3);
            }

            // 0 ticks keep the text until it is replaced, so it is still there for both sizes.
            // `strcmp` is needed because the names are plain C strings.
            if (std::strcmp (shot.mode, "Divide") == 0) // the longest status text of any dial
                page().showStatus (dialStatusText (kDialTable[dialIndexFor ("mathTilt")], -100.0), 0);

            for (int scale = 1; scale <= 2; ++scale)
            {
                // The editor itself is resized and the snapshot stays at scale 1, so the 2x image
                // shows the real layout at double size and not a stretched picture.
                window.editor->setSize (720 * scale, 572 * scale);
                const auto image = window.editor->createComponentSnapshot (window.editor->getLocalBounds(), true, 1.0f);
                const auto file = dir.getChildFile (juce::String (shot.name) + (theme == 0 ? "-light-" : "-dark-")
                                                    + juce::String (scale) + "x.png");
                // `FileOutputStream` appends to an existing file, so the picture of an earlier run
                // has to be removed first.
                file.deleteFile();
                juce::FileOutputStream out (file);
                ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
            }
        }

        // The first pass uses the theme the window starts with. Switching at the end of each pass
        // gives the second pass the other one.
        window.processor.toggleTheme();
        window.editor->applyTheme();
    }
}

TEST_F (BlendPage, StatusStripFollowsTheMouseNotAutomation)
{
    selectMode ("Bin Interleave");
    window.setParameter ("resolution", 6.0f);
    auto& chunk = dial ("biChunk");
    ASSERT_TRUE (chunk.isVisible());

    // Drag Chunk from 0 to the top of its range: 120 pixels up is the whole range.
    const auto start = centreOf (chunk);
    // The move comes before the press so that the page sees the mouse arrive over the dial, as it
    // would with a real mouse.
    mouse.move (start);
    mouse.down (start);
    // Goes 10 px past the 120 px that cover the range, so the value also has to stop at its
    // maximum of 3.
    for (int dy = 10; dy <= 130; dy += 10)
        mouse.drag (start.translated (0.0f, (float) -dy));
    mouse.up (start.translated (0.0f, -130.0f));

    EXPECT_DOUBLE_EQ (chunk.getValue(), 3.0);
    EXPECT_FLOAT_EQ (window.parameter ("biChunk"), 3.0f);
    // The status shows the meaning of the value and not the raw number: 3 reads as 8 bins, and
    // further down a Resolution of 7 reads as 128. Both fit a power of two.
    EXPECT_EQ (page().getStatusText(), juce::String ("Chunk: 8 bins. ") + helpTextFor ("biChunk"));

    // Resting on Resolution: its own automation speaks, the other dials' does not.
    mouse.move (centreOf (dial ("resolution")));
    window.setParameter ("resolution", 7.0f);
    EXPECT_EQ (page().getStatusText(), juce::String ("Resolution: 128. ") + helpTextFor ("resolution"));

    // The output volume has no help sentence.
    mouse.move (centreOf (dial ("outputVolDb")));
    window.setParameter ("outputVolDb", -12.0f);
    EXPECT_EQ (page().getStatusText(), "Output Volume: -12.0 dB");

    // The mouse is still over the output volume. The three parameters changed next belong to other
    // dials, so none of them may replace this text.
    page().showStatus ("held", 0);
    window.setParameter ("biTilt", 40.0f);
    window.setParameter ("biChunk", 1.0f);
    window.setParameter ("fxLevel", 20.0f);
    EXPECT_EQ (page().getStatusText(), "held");

    // The mouse off every dial: nothing speaks, though every dial follows its parameter.
    mouse.move (page().getLocalPoint (&window.find ("statusLabel"), juce::Point<float> (5.0f, 5.0f)));
    // These two dials did speak earlier while the mouse was on them. Now the text must stay, and
    // the values below prove that the changes still arrived.
    window.setParameter ("resolution", 9.0f);
    window.setParameter ("outputVolDb", -6.0f);
    EXPECT_EQ (page().getStatusText(), "held");
    EXPECT_DOUBLE_EQ (dial ("resolution").getValue(), 9.0);
    EXPECT_NEAR (dial ("outputVolDb").getValue(), -6.0, 1.0e-4);
}

TEST_F (BlendPage, ModePanelShowsEachModesDialsInTheirColumns)
{
    // The top left corner of the blend panel in page coordinates. The dial and caption positions
    // below are measured from it.
    const int x0 = 23, y1 = 70;
    auto& directionButton = window.find ("direction");

    for (int mode = 0; mode < kNumModes; ++mode)
    {
        SCOPED_TRACE (kModeTable[mode].name);
        window.setParameter ("mode", (float) mode);
        // The rule that the page's layout is checked against. For each dial it gives a column, or
        // a negative number when the mode does not show that dial.
        const auto expected = modePanelFor (mode);

        for (int i = 0; i < kNumModeDials; ++i)
        {
            auto& slider = page().getDial (i);
            const int column = expected.columnOf[i];
            ASSERT_EQ (slider.isVisible(), column >= 0) << kDialTable[i].paramId;
            ASSERT_EQ (page().getDialCaption (i).isVisible(), column >= 0) << kDialTable[i].paramId;

            if (column >= 0)
            {
                // Columns are 90 px apart, so column 2 starts at 23 + 15 + 180 = 218. The dial
                // spans y = 90 to 165, and its caption begins right below, at 70 + 95 = 165.
                EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (x0 + 15 + 90 * column, y1 + 20, 75, 75));
                EXPECT_EQ (page().getDialCaption (i).getBounds(), juce::Rectangle<int> (x0 + 8 + 90 * column, y1 + 95, 90, 16));
            }
        }

        EXPECT_EQ (directionButton.isVisible(), ! isSymmetricMode (mode));
        EXPECT_DOUBLE_EQ (dial ("resolution").getMaximum(), (double) expected.resolutionMaximum);

        // Every visible widget sits inside a panel and clear of its neighbours.
        const auto& panels = page().getPanelLayout();
        // The panels as the page lays them out. Each visible widget has to fit completely within
        // one of them, so a widget that straddles two panels fails.
        const juce::Rectangle<int> areas[] = { panels.topBar, panels.blend, panels.levels, panels.tone,
                                               panels.mix, panels.modulator, panels.status };
        // (Captions may share a little margin: the meter captions' boxes are wider than their gaps.)
        juce::Array<juce::Component*> shown;
        for (auto* c : page().getChildren())
            if (c->isVisible() && dynamic_cast<juce::Label*> (c) == nullptr)
                shown.add (c);

        for (auto* c : shown)
        {
            bool inside = false;
            for (auto& area : areas)
                inside = inside || area.contains (c->getBounds());
            EXPECT_TRUE (inside) << c->getComponentID() << " " << c->getBounds().toString();

            // Compares each widget with all the others, so one overlap is reported from both
            // sides. Rectangles that merely share an edge do not intersect.
            for (auto* other : shown)
                if (other != c && c->getBounds().intersects (other->getBounds()))
                    ADD_FAILURE() << c->getComponentID() << " overlaps " << other->getComponentID();
        }
    }

    // The filter-bank vocoders stop at 10; the next mode gets 0..12 back.
    selectMode ("Classic Vocoder");
    // The maximum belongs to the mode and not to the dial, so it has to be set again on a mode
    // change in both directions: down to 10 here and back up to 12 below.
    EXPECT_DOUBLE_EQ (dial ("resolution").getMaximum(), 10.0);
    selectMode ("Spectral Gate");
    EXPECT_DOUBLE_EQ (dial ("resolution").getMaximum(), 12.0);
    EXPECT_DOUBLE_EQ (dial ("resolution").getInterval(), 1.0);

    // Hidden dials keep following their parameters; Pulse keeps its own value text.
    selectMode ("Cloud");
    // Both dials are hidden in this mode. If hidden dials missed their updates, they would show
    // old values when a later mode brings them back.
    window.setParameter ("vocAttack", 20.0f);
    window.setParameter ("relayPulse", 116.0f);
    EXPECT_FALSE (dial ("vocAttack").isVisible());
    EXPECT_NEAR (dial ("vocAttack").getValue(), 20.0, 1.0e-4);
    EXPECT_EQ (dial ("relayPulse").getTextFromValue (5.0), "1 1 2 1 2");
    EXPECT_EQ (dial ("relayPulse").getTextFromValue (dial ("relayPulse").getValue()), "Random");
}

TEST_F (BlendPage, StepEditsReachTheProcessorAndTheSavedState)
{
    auto& editor = stepEditor();
    auto& enable = window.find<juce::TextButton> ("enableButton");

    // Off: the panel's controls are disabled and faded, the level dials are not.
    EXPECT_EQ (enable.getButtonText(), "Off");
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_NEAR (editor.getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR (dial ("fxLevel").getAlpha(), 1.0f, 0.01f);
    // Randomize has to stay usable while the modulator is off, because using it switches the
    // modulator on.
    EXPECT_TRUE (window.find ("randomizeMod").isEnabled());

    switchModulatorOn();
    EXPECT_EQ (enable.getButtonText(), "On");
    EXPECT_FLOAT_EQ (window.parameter ("seqEnabled"), 1.0f);
    EXPECT_EQ (page().getStatusText(), "Modulator: On. Sequencer drives the Morph dial through the 16 step values.");
    EXPECT_TRUE (editor.isEnabled());
    EXPECT_NEAR (editor.getAlpha(), 1.0f, 0.01f);
    // The fading is reversed when the modulator is on: the step editor becomes solid and the two
    // level dials fade.
    EXPECT_NEAR (dial ("fxLevel").getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR (dial ("sig2Level").getAlpha(), 0.35f, 0.01f);

    // The top edge of step 5.
    const float cw = editor.cellWidth();
    // Steps are counted from 0 in code and from 1 in the status text, so cell 4 is "Step 5". A
    // click 2 px below the editor's top edge has to give the full +1.
    mouse.click (inPage (editor, { editor.cellX (4) + cw / 2.0f, 2.0f }));
    EXPECT_EQ (page().getStatusText(), "Step 5: +1.00. Audio 2 only, blend silent.");
    EXPECT_FLOAT_EQ (window.processor.getStepValue (0, 4), 1.0f);

    // Step 3 a quarter of the cell below its centre line: -0.5.
    const float yMinusHalf = editor.cellTop() + editor.cellHeight() * 0.75f;
    mouse.click (inPage (editor, { editor.cellX (2) + cw / 2.0f, yMinusHalf }));
    EXPECT_EQ (page().getStatusText(), "Step 3: -0.50. Blend leaning to Audio 1.");

    // Saves from the edited processor and loads into a fresh one, so the values can only have come
    // from the saved data. Step 0 was not edited and checks that the others stay at 0.
    juce::MemoryBlock saved;
    window.processor.getStateInformation (saved);
    TessaronAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (restored.getStepValue (0, 4), 1.0f);
    EXPECT_FLOAT_EQ (restored.getStepValue (0, 2), -0.5f);
    EXPECT_FLOAT_EQ (restored.getStepValue (0, 0), 0.0f);

    // Restoring a project into the open editor reloads the step editor.
    restored.setStepValue (0, 7, 0.25f);
    restored.getStateInformation (saved);
    // This time the state goes into the processor whose editor is open. Step 7 was changed only in
    // `restored`, so seeing it in the step editor proves the reload.
    window.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (editor.getStep (7), 0.25f);
    EXPECT_FLOAT_EQ (editor.getStep (4), 1.0f);
}

TEST_F (BlendPage, ShiftLeftThenRightRestoresThePatternAndClearZeroesIt)
{
    switchModulatorOn();
    // A fixed seed makes the pattern the same in each run, so a failure can be repeated.
    test::seedSystemRandom (11);
    clickOn (window.find ("randomizeMod"));
    EXPECT_EQ (page().getStatusText(), "Modulator randomized. All 16 step values, length, and smoothing set to new random values.");

    std::array<float, 16> original {};
    for (int i = 0; i < 16; ++i)
        original[(size_t) i] = stepEditor().getStep (i);

    clickOn (window.find ("shiftLeft"));
    EXPECT_EQ (page().getStatusText(), "Steps shifted left. Each step's value moves one slot left, wrapping around at the start.");
    for (int i = 0; i < 16; ++i)
    {
        // After a left shift, slot i holds what was in slot i + 1, and slot 15 takes the old slot
        // 0 through the modulo. Editor and processor are both compared because each keeps its own
        // view of the steps.
        EXPECT_FLOAT_EQ (stepEditor().getStep (i), original[(size_t) ((i + 1) % 16)]) << i;
        EXPECT_FLOAT_EQ (window.processor.getStepValue (0, i), original[(size_t) ((i + 1) % 16)]) << i;
    }

    clickOn (window.find ("shiftRight"));
    EXPECT_EQ (page().getStatusText(), "Steps shifted right. Each step's value moves one slot right, wrapping around at the end.");
    // An exact comparison: shifting moves values and does no arithmetic on them, so not even a
    // rounding difference is allowed.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (window.processor.getStepValue (0, i), original[(size_t) i]) << i;

    clickOn (window.find ("clearSteps"));
    EXPECT_EQ (page().getStatusText(), "Steps cleared. All 16 step values reset to 0. Morph sits at its centre value while the sequencer plays.");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (window.processor.getStepValue (0, i), 0.0f) << i;
}

TEST_F (BlendPage, PlayheadMirrorsTheSequencedMorphWeightedByTheGate)
{
    switchModulatorOn();
    // Two neighbouring steps with opposite signs make the glide easy to tell: the middle between
    // -0.5 and +0.5 is 0, which is 50 on the Morph dial.
    window.processor.setStepValue (0, 7, -0.5f);
    window.processor.setStepValue (0, 8, 0.5f);
    // The steps were written straight to the processor, so the page is told to read them again
    // before it follows them.
    page().reloadSteps();
    window.setParameter ("smoothing", 0.0f);
    auto& morph = dial ("morph");
    ASSERT_DOUBLE_EQ (morph.getValue(), 50.0);

    // A negative phase means that nothing is playing: no step is highlighted and Morph stays at
    // its manual value.
    page().setPlayhead (-1.0);
    EXPECT_EQ (stepEditor().getPlayStep(), -1);
    EXPECT_DOUBLE_EQ (morph.getValue(), 50.0);

    page().setPlayhead (0.5); // step 8 at its start: (0.5 + 1) x 50
    EXPECT_EQ (stepEditor().getPlayStep(), 8);
    EXPECT_DOUBLE_EQ (morph.getValue(), 75.0);
    EXPECT_FLOAT_EQ (window.parameter ("morph"), 50.0f) << "the display never writes the parameter";

    window.setParameter ("smoothing", 100.0f); // halfway through step 8, gliding from step 7
    // A step lasts 1/16 of the cycle, so half a step past 0.5 is 0.53125. At full smoothing the
    // glide from -0.5 to +0.5 is then at 0, and (0 + 1) x 50 = 50.
    page().setPlayhead (0.5 + 0.5 / 16.0);
    EXPECT_NEAR (morph.getValue(), 50.0, 1.0e-9);

    // A drag of Morph: only the highlight moves meanwhile; the hold flag follows the drag.
    const auto start = centreOf (morph);
    mouse.move (start);
    mouse.down (start);
    mouse.drag (start.translated (0.0f, -6.0f));
    mouse.drag (start.translated (0.0f, -12.0f)); // a tenth of the range up: 60
    EXPECT_TRUE (window.processor.morphHold.load());
    const double dragged = morph.getValue();
    EXPECT_NEAR (dragged, 60.0, 1.0);
    // Moves the playhead in the middle of the drag. The highlight goes to step 0.25 x 16 = 4, but
    // the dial belongs to the user until the button is released.
    page().setPlayhead (0.25);
    EXPECT_EQ (stepEditor().getPlayStep(), 4);
    EXPECT_DOUBLE_EQ (morph.getValue(), dragged);
    mouse.up (start.translated (0.0f, -12.0f));
    EXPECT_FALSE (window.processor.morphHold.load());

    // Half-way through the re-entry fade: between the last manual value and the sequence.
    window.setParameter ("smoothing", 0.0f);
    // A gate of 0.5 puts the dial midway between the dragged value and the sequence. From 60
    // towards 75 that is 67.5, which falls between two grid positions, hence the tolerance of 0.5.
    window.processor.morphGate.store (0.5f);
    page().setPlayhead (0.5);
    EXPECT_NEAR (morph.getValue(), dragged + (75.0 - dragged) * 0.5, 0.5) << "on the dial's 1 % grid";
    window.processor.morphGate.store (1.0f);

    // The editor's timer feeds modulator 1's phase while it is on, -1 when it is off.
    window.processor.mod1Phase.store (0.75);
    // Calls the editor's timer callback directly instead of waiting for it. A phase of 0.75 is
    // step 0.75 x 16 = 12.
    window.editor->timerCallback();
    EXPECT_EQ (stepEditor().getPlayStep(), 12);
    window.setParameter ("seqEnabled", 0.0f);
    window.editor->timerCallback();
    EXPECT_EQ (stepEditor().getPlayStep(), -1);
}

TEST_F (BlendPage, AllTakesTheBranchItsDrawSays)
{
    // Replays the page's draws for a seed: mode, one per visible dial, direction, branch.
    struct Expected
    {
        int mode = -1, direction = 0;
        bool modulatorOff = false;
        GeneratedPattern pattern;
        GeneratedLength length;
    };

    // The draws must be made in the same order and number as the page makes them. One draw more or
    // less shifts everything after it and gives a different expectation.
    auto replay = [] (juce::int64 seed)
    {
        juce::Random r;
        r.setSeed (seed);
        JuceRandomDraws draws (r);
        Expected e;
        e.mode = drawRandomMode (draws);
        const auto panel = modePanelFor (e.mode);
        // The drawn values are thrown away. The loop is here to use up one number for each dial
        // that the drawn mode shows, which brings the generator to where the direction is drawn.
        for (int i = 0; i < kNumDials; ++i)
            if (panel.columnOf[i] >= 0)
                r.nextDouble();
        e.direction = drawDirection (draws);
        e.modulatorOff = drawModulatorOff (draws);
        if (! e.modulatorOff)
        {
            // The pattern and then the length are drawn only on this branch; the "off" branch ends
            // with the draw that chose it.
            e.pattern = generateStepPattern (draws);
            e.length = generateLength (draws);
        }
        return e;
    };

    for (bool off : { true, false })
    {
        SCOPED_TRACE (off ? "modulator off" : "new pattern");
        juce::int64 seed = 1;
        // Tries seeds from 1 upwards until the draw falls on the wanted branch, so each run
        // settles on the same seed.
        while (replay (seed).modulatorOff != off)
            ++seed;
        const auto expected = replay (seed);

        // Starts from the opposite of the expected result, so a modulator left untouched would
        // fail. Morph starts at 30 for the same reason: one branch resets it to 50 and the other
        // must leave it alone.
        window.setParameter ("seqEnabled", off ? 1.0f : 0.0f);
        window.setParameter ("morph", 30.0f);
        // Seeding comes last before the click, so that no other use of the system generator can
        // take a number in between.
        test::seedSystemRandom (seed);
        clickOn (window.find ("randomizeAll"));

        EXPECT_EQ ((int) window.parameter ("mode"), expected.mode);
        EXPECT_EQ ((int) window.parameter ("direction"), expected.direction);
        EXPECT_EQ (page().getStatusText(), juce::String ("Mode: ") + kModeTable[expected.mode].name + ". "
                                               + kModeTable[expected.mode].description);

        if (off)
        {
            EXPECT_FLOAT_EQ (window.parameter ("seqEnabled"), 0.0f);
            EXPECT_FLOAT_EQ (window.parameter ("morph"), 50.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ (window.parameter ("seqEnabled"), 1.0f);
            EXPECT_FLOAT_EQ (window.parameter ("morph"), 30.0f);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ (window.processor.getStepValue (0, i), expected.pattern.steps[(size_t) i]) << i;
            EXPECT_EQ ((int) window.parameter ("seqBars"), expected.length.barsIndex);
            EXPECT_EQ ((int) window.parameter ("seqDiv"), expected.length.dividerIndex);
            // The parameter arrives through a dial with whole-number steps, so the drawn value is
            // rounded before it is compared.
            EXPECT_NEAR (window.parameter ("smoothing"), std::round (expected.length.smoothing), 0.5);
        }

        // Every dial of the new mode sits on its grid inside its range.
        const auto panel = modePanelFor (expected.mode);
        for (int i = 0; i < kNumDials; ++i)
        {
            if (panel.columnOf[i] < 0)
                continue;
            auto& slider = page().getDial (i);
            EXPECT_GE (slider.getValue(), slider.getMinimum()) << kDialTable[i].paramId;
            EXPECT_LE (slider.getValue(), slider.getMaximum()) << kDialTable[i].paramId;
        }
    }
}

TEST_F (BlendPage, LengthBoxesDescribeTheCycle)
{
    struct Case
    {
        int barsIndex, dividerIndex;
        const char* text;
    };
    // The text is the bar count divided by the divider, reduced where possible. Bars index 2 gives
    // 3/2 with divider index 1 and 1 with divider index 2, which fits 3 bars divided by 2 and by
    // 3.
    const Case cases[] = { { 3, 1, "Length: 2 bars" }, { 2, 2, "Length: 1 bar" }, { 2, 1, "Length: 3/2 bars" },
                           { 0, 1, "Length: 1/2 bars" }, { 8, 0, "Length: 16 bars" } };

    auto& bars = window.find<juce::ComboBox> ("barsBox");
    auto& divider = window.find<juce::ComboBox> ("divBox");

    for (const auto& c : cases)
    {
        // The synchronous notification makes the page react before the next line runs. A combo box
        // notifies only when its selection changes, so each row after the first has to differ from
        // the row above in at least one box.
        bars.setSelectedItemIndex (c.barsIndex, juce::sendNotificationSync);
        divider.setSelectedItemIndex (c.dividerIndex, juce::sendNotificationSync);
        EXPECT_EQ (page().getStatusText(), c.text);
        EXPECT_EQ ((int) window.parameter ("seqBars"), c.barsIndex);
        EXPECT_EQ ((int) window.parameter ("seqDiv"), c.dividerIndex);
    }
}

TEST_F (BlendPage, SettingsViewHidesEveryDialAndTheModulatorUntilItCloses)
{
    selectMode ("Rain");
    clickOn (window.find ("settings"));
    ASSERT_TRUE (page().isSettingsOpen());

    // Looks at captions as well as dials, because a caption left behind would still show over the
    // settings view.
    auto anyDialVisible = [this]
    {
        for (int i = 0; i < kNumDials; ++i)
            if (page().getDial (i).isVisible() || page().getDialCaption (i).isVisible())
                return true;
        return false;
    };

    EXPECT_FALSE (anyDialVisible());
    EXPECT_FALSE (stepEditor().isVisible());
    EXPECT_FALSE (window.find ("smoothingDial").isVisible());
    EXPECT_FALSE (window.find ("barsBox").isVisible());

    // The top bar still works, but brings no dial back; the direction button follows the mode.
    selectMode ("Min");
    EXPECT_FALSE (anyDialVisible());
    EXPECT_FALSE (window.find ("direction").isVisible());

    clickOn (window.find ("settings"));
    ASSERT_FALSE (page().isSettingsOpen());
    const auto panel = modePanelFor (modeIndexForName ("Min"));
    for (int i = 0; i < kNumDials; ++i)
    {
        // Dials on the other panels come back whatever the mode; those on the blend panel come
        // back only if the new mode has a column for them. The mode was changed while the view was
        // open, so restoring the earlier visibility would be wrong.
        const bool expected = kDialTable[i].panel != DialPanel::blend || panel.columnOf[i] >= 0;
        EXPECT_EQ (page().getDial (i).isVisible(), expected) << kDialTable[i].paramId;
    }
    EXPECT_TRUE (stepEditor().isVisible());
    EXPECT_TRUE (window.find ("smoothingDial").isVisible());
}

TEST_F (BlendPage, ModulatorTwoTargetsAreRelabelledForEachMode)
{
    const auto& targets = page().getTargetBox();
    // The target box exists but is not on screen, so the test reads its items directly instead of
    // clicking it.
    EXPECT_FALSE (targets.isShowing());

    struct Case
    {
        const char* mode;
        const char* names[5];
        bool enabled[5];
    };
    const Case cases[] = {
        { "Ring Modulation (RM)", { "Dial 1: Tilt", "Dial 2: Drive", "Dial 3: DC Offset", "Dial 4: Rectify", "Dial 5: (none)" },
          { true, true, true, true, false } },
        { "Divide", { "Dial 1: Balance", "Dial 2: Tilt", "Dial 3: Drive", "Dial 4: Rectify", "Dial 5: Tame" },
          { true, true, true, true, true } },
        { "Phase Swap", { "Dial 1: Resolution", "Dial 2: Amount", "Dial 3: Tilt", "Dial 4: (none)", "Dial 5: (none)" },
          { true, true, true, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        selectMode (c.mode);
        for (int k = 0; k < 5; ++k)
        {
            // Item texts are looked up by index from 0, while the enabled state is looked up by
            // item ID, which starts at 1.
            EXPECT_EQ (targets.getItemText (k), c.names[k]);
            EXPECT_EQ (targets.isItemEnabled (k + 1), c.enabled[k]);
        }
    }

    // The selector follows its (host-only) parameter and says whether the slot is used.
    window.setParameter ("mod2Target", 4.0f);
    // The last case left the page in "Phase Swap", which has three targets, so index 4, shown as
    // Dial 5, is unused there.
    EXPECT_EQ (targets.getSelectedItemIndex(), 4);
    EXPECT_EQ (page().getStatusText(), "Mod 2 target: Dial 5 not used by this mode. Modulator does nothing until the mode "
                                       "changes or another target is picked.");
    window.setParameter ("mod2Target", 1.0f);
    EXPECT_EQ (page().getStatusText(), "Mod 2 target: Dial 2: Amount");
}

// The modulator's "Randomize" draws from the system generator: a seed whose first draws pick
// "pulse" with seven pulses, or "accent" with a given offset draw and no tails, must put
// the strong steps exactly where those generators place them.
TEST_F (BlendPage, SeededRandomizePlacesPulsesAndAccents)
{
    // "accent", then its sign, its offset draw q and a tail chance that draws no tails.
    auto accentOpening = [] (juce::Random& r, int q)
    {
        if (r.nextInt (5) != 2)
            return false;
        // The sign does not matter to this test, but its draw has to be taken so that the next
        // number is the offset draw.
        r.nextInt (2);
        return r.nextInt (100) == q && r.nextFloat() >= 0.6f;
    };

    struct Case
    {
        const char* what;
        std::function<bool (juce::Random&)> opening; // the seed's first draws, replayed
        float magnitude;                             // strong steps are at least this big
        std::set<int> steps;
    };

    // Seven pulses over 16 steps sit at i x 16 / 7 rounded down: 0, 2, 4, 6, 9, 11 and 13. Accents
    // fall on every fourth step; an offset draw of 14 starts them at step 1 and one of 45 at step
    // 0.
    const Case cases[] = {
        { "pulse, 7 pulses", [] (juce::Random& r) { return r.nextInt (5) == 3 && r.nextInt (4) == 3; }, 0.8f,
          { 0, 2, 4, 6, 9, 11, 13 } },
        { "accent, q = 14, no tails",
          [&accentOpening] (juce::Random& r) { return accentOpening (r, 14); },
          0.7f, { 1, 5, 9, 13 } },
        { "accent, q = 45, no tails",
          [&accentOpening] (juce::Random& r) { return accentOpening (r, 45); },
          0.7f, { 0, 4, 8, 12 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::int64 seed = 1;
        for (;; ++seed)
        {
            // Each candidate seed gets a fresh generator, since the opening test uses up numbers
            // whether it succeeds or not.
            juce::Random replay (seed);
            if (c.opening (replay))
                break;
        }

        test::seedSystemRandom (seed);
        clickOn (window.find ("randomizeMod"));

        std::set<int> strong;
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (stepEditor().getStep (i), window.processor.getStepValue (0, i)) << i;
            if (std::abs (stepEditor().getStep (i)) >= c.magnitude)
                strong.insert (i);
        }
        // Comparing whole sets catches a strong step in the wrong place as well as a missing one.
        EXPECT_EQ (strong, c.steps);
        EXPECT_FLOAT_EQ (window.parameter ("seqEnabled"), 1.0f);
    }
}

// "Randomize" gives values to the dials it shows: under the settings view it shows none, so
// the mode draw is followed straight by the direction draw and no dial moves.
TEST_F (BlendPage, RandomizeUnderTheSettingsViewDrawsOnlyModeAndDirection)
{
    auto replay = [] (juce::int64 seed, bool dialsShown)
    {
        juce::Random r (seed);
        JuceRandomDraws draws (r);
        const int mode = drawRandomMode (draws);
        // Models the order of draws with the dials on screen, where each shown dial takes a number
        // between the mode and the direction. The other order has no such draws.
        if (dialsShown)
            for (int i = 0; i < kNumDials; ++i)
                if (modePanelFor (mode).columnOf[i] >= 0)
                    r.nextDouble();
        return std::make_pair (mode, drawDirection (draws));
    };

    // A seed whose direction tells the two orders apart.
    juce::int64 seed = 1;
    // When both orders happen to give the same direction, a wrong order would go unnoticed, so
    // such seeds are skipped.
    while (replay (seed, false).second == replay (seed, true).second)
        ++seed;
    const auto [mode, direction] = replay (seed, false);

    std::vector<double> before;
    // Records the dials before the click so that they can be compared exactly afterwards; none of
    // them may move.
    for (int i = 0; i < kNumModeDials; ++i)
        before.push_back (page().getDial (i).getValue());

    clickOn (window.find ("settings"));
    ASSERT_TRUE (page().isSettingsOpen());
    test::seedSystemRandom (seed);
    clickOn (window.find ("randomizeBlend"));

    EXPECT_EQ ((int) window.parameter ("mode"), mode);
    EXPECT_EQ ((int) window.parameter ("direction"), direction);
    for (int i = 0; i < kNumModeDials; ++i)
        EXPECT_EQ (page().getDial (i).getValue(), before[(size_t) i]) << kDialTable[i].paramId;
}
