// What the modulator panel invalidates while the sequencer plays, recorded by an in-memory
// window: the step editor only where the playing step moves or a value changes, and the
// Morph dial only when the sequenced value it mirrors changes.

#include "core/ModeTable.h"
#include "support/EditorTestSupport.h"
#include "support/RepaintRecorder.h"
#include "ui/blend/StepSequencerComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using TS::support::RepaintRecorder;

class ModulatorRepaints : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TS::TessaronAudioProcessor>();
        editor = std::make_unique<TS::TessaronPluginEditor> (*processor);
        window = std::make_unique<RepaintRecorder> (*editor);
        editor->setSize (720, 572);

        setParameter ("mode", (float) TS::modeIndexForName ("Hail"));
        setParameter ("seqEnabled", 1.0f);
        setParameter ("smoothing", 0.0f);
        for (int i = 0; i < 16; ++i)
            processor->setStepValue (0, i, (float) ((i % 5) - 2) * 0.4f);
        editor->getBlendPage().reloadSteps();

        // Steady meters and an expired status text: what follows is the playhead alone.
        processor->sidechainActive.store (true);
        playAt (0.0);
        TS::test::tick (*editor, 90);
        window->paintPending();
        window->takeRequests();
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        processor.reset();
    }

    void setParameter (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void playAt (double phase) { processor->mod1Phase.store (phase); }

    /** One tick of the editor at this modulator phase, then the frame it asked for. */
    juce::RectangleList<int> tickAt (double phase)
    {
        playAt (phase);
        TS::test::tick (*editor);
        window->paintPending();
        return window->takeRequests();
    }

    TS::StepSequencerComponent& stepEditor()
    {
        return TS::test::widget<TS::StepSequencerComponent> (*editor, "stepEditor");
    }

    /** A step's cell (with its outline) in window pixels. */
    juce::Rectangle<int> cellArea (int step)
    {
        auto& e = stepEditor();
        const juce::Rectangle<float> cell (e.cellX (step), e.cellTop(), e.cellWidth(), e.cellHeight());
        return window->getLocalArea (&e, cell.getSmallestIntegerContainer());
    }

    juce::Rectangle<int> areaOf (const juce::String& id)
    {
        auto* c = TS::test::findById (*editor, id);
        EXPECT_NE (c, nullptr) << id;
        return c == nullptr ? juce::Rectangle<int>() : window->getLocalArea (c, c->getLocalBounds());
    }

    static bool within (const juce::RectangleList<int>& requests, const juce::RectangleList<int>& allowed)
    {
        for (auto& r : requests)
            if (! allowed.containsRectangle (r))
                return false;
        return true;
    }

    std::unique_ptr<TS::TessaronAudioProcessor> processor;
    std::unique_ptr<TS::TessaronPluginEditor> editor;
    std::unique_ptr<RepaintRecorder> window;
};

TEST_F (ModulatorRepaints, ThePlayheadRepaintsOnlyTheCellsItLeavesAndEnters)
{
    const auto editorArea = areaOf ("stepEditor");
    const auto morphArea = areaOf ("morph").expanded (1);

    // The meters repaint on every tick; whatever else a tick asks for is the playhead's.
    juce::RectangleList<int> meters;
    for (auto id : { "meterA1", "meterA2", "meterOut" })
        meters.add (areaOf (id).expanded (1));

    // Within step 0 nothing moves: no step changes, and with smoothing 0 Morph holds.
    for (double phase : { 0.01, 0.03, 0.05 })
    {
        const auto requests = tickAt (phase);
        EXPECT_TRUE (within (requests, meters)) << "phase " << phase << ": " << requests.getBounds().toString();
    }

    // Into step 1: the two cells and the Morph dial, nothing else.
    auto allowed = meters;
    allowed.add (cellArea (0).expanded (3));
    allowed.add (cellArea (1).expanded (3));
    allowed.add (morphArea);
    const auto crossing = tickAt (1.0 / 16.0 + 0.001);
    EXPECT_EQ (stepEditor().getPlayStep(), 1);
    EXPECT_TRUE (within (crossing, allowed)) << crossing.getBounds().toString();
    EXPECT_TRUE (crossing.intersects (cellArea (0).reduced (2)));
    EXPECT_TRUE (crossing.intersects (cellArea (1).reduced (2)));
    EXPECT_FALSE (crossing.intersects (cellArea (2).reduced (2)));

    // Gliding (smoothing 100): Morph follows every tick, the step editor stays untouched.
    setParameter ("smoothing", 100.0f);
    window->paintPending();
    window->takeRequests();
    for (double phase : { 0.070, 0.080, 0.090, 0.100 })
    {
        const auto requests = tickAt (phase);
        EXPECT_FALSE (requests.intersects (editorArea)) << "phase " << phase;
        auto meterAndMorph = meters;
        meterAndMorph.add (morphArea);
        EXPECT_TRUE (within (requests, meterAndMorph)) << "phase " << phase << ": " << requests.getBounds().toString();
        EXPECT_TRUE (requests.intersects (morphArea.reduced (4))) << "phase " << phase << ": Morph did not follow";
    }

    // The modulator switched off takes the highlight away once, then nothing.
    setParameter ("seqEnabled", 0.0f);
    window->paintPending();
    window->takeRequests();
    const auto off = tickAt (0.2);
    EXPECT_EQ (stepEditor().getPlayStep(), -1);
    EXPECT_TRUE (off.intersects (cellArea (1).reduced (2)));
    const auto after = tickAt (0.3);
    EXPECT_TRUE (within (after, meters)) << after.getBounds().toString();
}

TEST_F (ModulatorRepaints, AStepValueRepaintsItsOwnCellOnlyWhenItChanges)
{
    auto& e = stepEditor();

    e.setStep (6, e.getStep (6));
    window->paintPending();
    EXPECT_TRUE (window->takeRequests().isEmpty()) << "an unchanged value repainted";

    e.setStep (6, 0.75f);
    window->paintPending();
    const auto changed = window->takeRequests();
    EXPECT_TRUE (within (changed, cellArea (6).expanded (3))) << changed.getBounds().toString();
    EXPECT_TRUE (changed.intersects (cellArea (6).reduced (2)));

    e.setStep (16, 1.0f);
    e.setStep (-1, 1.0f);
    window->paintPending();
    EXPECT_TRUE (window->takeRequests().isEmpty());
}

} // namespace
