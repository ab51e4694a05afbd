// What the editor's 30 Hz updates invalidate, recorded by an in-memory window: in the
// steady state only the three meters, and a changed track name adds only its label.
// (Painting more than that every tick is what makes an editor eat a core.)

#include "support/EditorTestSupport.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using TS::support::RepaintRecorder;

class EditorRepaints : public testing::Test
{
protected:
    void open (int width, int height)
    {
        processor = std::make_unique<TS::TessaronAudioProcessor>();
        editor = std::make_unique<TS::TessaronPluginEditor> (*processor);
        window = std::make_unique<RepaintRecorder> (*editor);
        editor->setSize (width, height);
        window->paintPending();

        // The opening status texts run out and the sidechain is steady: what follows is the
        // steady state.
        processor->sidechainActive.store (true);
        for (int i = 0; i < 90; ++i)
            tickWithLevels();
        window->takeRequests();
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        processor.reset();
    }

    /** One tick with new levels on all three meters, then the frame it asked for. */
    juce::RectangleList<int> tickWithLevels()
    {
        const auto phase = 0.7f * (float) ++ticks;
        processor->inputLevel1.store (0.5f + 0.4f * std::sin (phase));
        processor->inputLevel2.store (0.4f + 0.3f * std::sin (1.3f * phase + 1.0f));
        processor->outputLevel.store (0.6f + 0.3f * std::sin (0.9f * phase + 2.0f));
        TS::test::tick (*editor);
        window->paintPending();
        return window->takeRequests();
    }

    /** The widget's area in window pixels, grown by a pixel for anti-aliased edges. */
    juce::Rectangle<int> areaOf (const juce::String& id)
    {
        auto* c = TS::test::findById (*editor, id);
        EXPECT_NE (c, nullptr) << id;
        return c == nullptr ? juce::Rectangle<int>() : window->getLocalArea (c, c->getLocalBounds()).expanded (1);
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
    int ticks = 0;
};

TEST_F (EditorRepaints, SteadyTicksRepaintTheMetersAndNothingElse)
{
    for (const auto size : { juce::Point<int> (720, 572), juce::Point<int> (1440, 1144), juce::Point<int> (900, 715) })
    {
        SCOPED_TRACE (size.toString());
        open (size.x, size.y);

        juce::RectangleList<int> meters;
        for (auto id : { "meterA1", "meterA2", "meterOut" })
            meters.add (areaOf (id));

        for (int i = 0; i < 30; ++i)
        {
            const auto requests = tickWithLevels();
            EXPECT_TRUE (within (requests, meters)) << "tick " << i << " asked for " << requests.getBounds().toString();

            for (auto id : { "meterA1", "meterA2", "meterOut" })
                EXPECT_TRUE (requests.intersects (areaOf (id).reduced (2))) << id << " not repainted at tick " << i;
        }

        TearDown();
    }
}

TEST_F (EditorRepaints, ANewTrackNameRepaintsItsLabelOnce)
{
    open (720, 572);

    juce::RectangleList<int> metersAndLabel;
    for (auto id : { "meterA1", "meterA2", "meterOut", "trackLabel" })
        metersAndLabel.add (areaOf (id));

    juce::AudioProcessor::TrackProperties track;
    track.name = "Bass";
    processor->updateTrackProperties (track);

    const auto changed = tickWithLevels();
    EXPECT_TRUE (within (changed, metersAndLabel)) << changed.getBounds().toString();
    EXPECT_TRUE (changed.intersects (areaOf ("trackLabel").reduced (2)));

    const auto after = tickWithLevels();
    EXPECT_FALSE (after.intersects (areaOf ("trackLabel").reduced (2))) << "the unchanged label was repainted again";
}

} // namespace
