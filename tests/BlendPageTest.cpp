#include "core/ModeTable.h"
#include "support/EditorWindow.h"
#include "support/MouseDriver.h"
#include "ui/blend/DialTable.h"
#include "ui/blend/HelpTexts.h"
#include "ui/blend/ModePanelRule.h"
#include "ui/blend/RandomBlendDraws.h"
#include "ui/blend/StepPatternGenerators.h"

#include <gtest/gtest.h>

using namespace TS;

namespace
{
struct BlendPage : public ::testing::Test
{
    test::EditorWindow window;
    test::MouseDriver mouse { window.page() };

    BlendComponent& page() { return window.page(); }
    juce::Slider& dial (const char* id) { return window.find<juce::Slider> (id); }
    StepSequencerComponent& stepEditor() { return window.find<StepSequencerComponent> ("stepEditor"); }

    juce::Point<float> centreOf (juce::Component& c) { return page().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }
    juce::Point<float> inPage (juce::Component& c, juce::Point<float> local) { return page().getLocalPoint (&c, local); }

    void clickOn (juce::Component& c) { mouse.click (centreOf (c)); }

    void selectMode (const char* name)
    {
        window.setParameter ("mode", (float) modeIndexForName (name));
    }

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
    const auto dir = juce::File (TESSARON_TEST_TMP).getChildFile ("blend-page");
    dir.createDirectory();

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
                juce::Random::getSystemRandom().setSeed (5);
                clickOn (window.find<juce::TextButton> ("randomizeMod"));
                page().setPlayhead (0.3);
            }

            for (int scale = 1; scale <= 2; ++scale)
            {
                window.editor->setSize (720 * scale, 572 * scale);
                const auto image = window.editor->createComponentSnapshot (window.editor->getLocalBounds(), true, 1.0f);
                const auto file = dir.getChildFile (juce::String (shot.name) + (theme == 0 ? "-light-" : "-dark-")
                                                    + juce::String (scale) + "x.png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
            }
        }

        window.processor.toggleTheme();
        window.editor->applyTheme();
    }
}
