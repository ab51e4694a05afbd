// The editor's phone preview, chosen by TS_PREVIEW_IPHONE: size, limits and scaling, what it
// leaves out, the theme button through a real editor on a processor, and its screens.
// With TESSARON_SNAPSHOT_DIR set, the screens are written there (docs/screens holds them).

#include "support/EditorTestSupport.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace TS;
using namespace TS::test;

namespace
{
/** Sets an environment variable for the lifetime of the object, then puts back what was there. */
class ScopedEnvironmentVariable
{
public:
    // Keeps the pointer, not a copy, so the name must outlive the object; the callers here pass
    // string literals.
    ScopedEnvironmentVariable (const char* nameIn, const char* value) : name (nameIn)
    {
        // The old value is copied into a string before set() runs, because changing the
        // environment may invalidate the pointer getenv returned.
        if (const char* old = std::getenv (name))
            previous = std::string (old);
        set (value);
    }

    ~ScopedEnvironmentVariable() { set (previous ? previous->c_str() : nullptr); }

private:
    void set (const char* value)
    {
       #if JUCE_WINDOWS
        // On Windows an empty value removes the variable, so null and "" come to the same thing
        // here.
        _putenv_s (name, value != nullptr ? value : "");
       #else
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
       #endif
    }

    const char* name;
    // Empty when the variable did not exist, in which case the destructor passes null and set()
    // removes it again. Elsewhere than on Windows this stays distinct from a variable that existed
    // with an empty value.
    std::optional<std::string> previous;
};

// The processor is declared before the editor, so it is destroyed after the editor that was built
// on it.
struct PhonePreview : ::testing::Test
{
    /** An editor opened with the preview switched on and the theme given. */
    void open (int themeIndex)
    {
        // Set before the editor is built, so that the theme is already in place when the editor
        // opens.
        processor.themeIndex = themeIndex;
        // The variable is back to its old value when open() returns, so the layout has to be
        // settled while the editor is constructed. Later calls in a test run without it.
        ScopedEnvironmentVariable preview ("TS_PREVIEW_IPHONE", "1");
        editor = std::make_unique<TessaronPluginEditor> (processor);
        editor->stopTimer();
    }

    IPhoneBlendPrototype& phone() { return editor->getPhoneLayout(); }

    TessaronAudioProcessor processor;
    std::unique_ptr<TessaronPluginEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (PhonePreview, AnyNonEmptyValueOpensOnlyThePhoneLayout)
{
    // "0" is in the list because only emptiness counts: it switches the preview on just as "1"
    // does.
    for (const char* value : { "1", "yes", "0" })
    {
        SCOPED_TRACE (value);
        {
            // The inner braces end this object before the empty value is set, so the two overrides
            // never overlap.
            ScopedEnvironmentVariable preview ("TS_PREVIEW_IPHONE", value);
            EXPECT_EQ (TessaronPluginEditor::chooseLayout (processor), TessaronPluginEditor::Layout::phonePreview);
        }
        ScopedEnvironmentVariable empty ("TS_PREVIEW_IPHONE", "");
        EXPECT_EQ (TessaronPluginEditor::chooseLayout (processor), TessaronPluginEditor::Layout::plugin);
    }

    open (0);
    EXPECT_EQ (editor->getLayout(), TessaronPluginEditor::Layout::phonePreview);
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 360);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 360);
    // The upper limit is three times the opening size: 3 x 800 = 2400 and 3 x 360 = 1080, which
    // keeps the ratio 800 / 360 = 2.222...
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1080);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.2222222222222223);

    EXPECT_EQ (phone().getParentComponent(), editor.get());
    EXPECT_TRUE (phone().isVisible());
    EXPECT_EQ (editor->getBlendPage().getParentComponent(), nullptr) << "the blend page is not shown";
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<IOSStandaloneNotice*> (child), nullptr) << "the notice is never shown on the desktop";

    EXPECT_FALSE (processor.onStateRestored) << "no restore callback in the preview";
    EXPECT_EQ (editor->getBlendPage().getStatusTicks(), 0) << "no sidechain status at opening";
}

TEST_F (PhonePreview, ScalesAsAWholeFromTheTopLeft)
{
    open (0);

    // The scale is the smaller of width / 800 and height / 360. For 1000 x 360 that is min (1.25,
    // 1) = 1, for 800 x 500 min (1, 1.39) = 1, so the spare space stays at the right or the
    // bottom.
    struct Case { int width, height; float scale; };
    const Case cases[] = {
        { 800, 360, 1.0f },
        { 1600, 720, 2.0f },
        { 2400, 1080, 3.0f },
        { 1000, 360, 1.0f }, // wider than the aspect ratio: no centring offset
        { 800, 500, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // setSize does not go through the constrainer, so sizes off the fixed aspect ratio can be
        // tried too.
        editor->setSize (c.width, c.height);

        EXPECT_FLOAT_EQ (editor->getLayoutScale(), c.scale);
        // getBounds ignores a component's transform and getBoundsInParent applies it. Together
        // they show that the layout keeps its 800 x 360 design size and is enlarged by a transform
        // alone.
        EXPECT_EQ (phone().getBounds(), juce::Rectangle<int> (0, 0, 800, 360));
        EXPECT_EQ (phone().getBoundsInParent(),
                   juce::Rectangle<int> (0, 0, juce::roundToInt (800.0f * c.scale), juce::roundToInt (360.0f * c.scale)));
    }
}

TEST_F (PhonePreview, ThemeButtonSwitchesTheProcessorsTheme)
{
    open (1); // dark
    showOnDesktop (*editor);

    // At opening the layout already follows the editor's theme.
    auto* themeButton = buttonWithText (phone(), "Light");
    ASSERT_NE (themeButton, nullptr) << "with the dark scheme the button offers Light";
    EXPECT_EQ (phone().getDialLookAndFeel().scheme, &darkScheme);

    struct Step { int themeIndex; const Scheme* scheme; const char* text; };
    // Starting from dark, the first click gives light and the second dark again. The button is
    // found once and its pointer reused, since its text changes with each click and names the
    // theme the next click would bring.
    for (const auto& step : { Step { 0, &lightScheme, "Dark" }, Step { 1, &darkScheme, "Light" } })
    {
        click (*themeButton);
        EXPECT_EQ (processor.themeIndex.load(), step.themeIndex);
        EXPECT_EQ (editor->getPluginLookAndFeel().scheme, step.scheme);
        EXPECT_EQ (phone().getDialLookAndFeel().scheme, step.scheme);
        EXPECT_EQ (themeButton->getButtonText(), step.text);
    }

    editor->removeFromDesktop();
}

TEST_F (PhonePreview, PaintsWithTheEditorsSchemeAtEveryScale)
{
    for (const int theme : { 0, 1 })
    {
        open (theme);
        const auto& s = processor.getCurrentScheme();
        const juce::String themeName = s.isDark ? "dark" : "light";

        for (const int view : { 0, 1 })
        {
            phone().setView (view);
            for (const int scale : { 1, 2 })
            {
                editor->setSize (800 * scale, 360 * scale);
                const auto image = snapshot (*editor);
                // Takes design units and multiplies them up to image pixels: (90, 116) at scale 2
                // reads pixel (180, 232), so the same points serve both scales.
                const auto at = [&] (float x, float y) { return pixelAt (image, { x * (float) scale, y * (float) scale }); };
                const juce::String where = themeName + " view " + juce::String (view) + " at " + juce::String (scale) + "x: ";

                ASSERT_EQ (image.getWidth(), 800 * scale);
                expectColourNear (at (3, 3), s.background, 0, where + "background");
                // Probes 4 units inside the left edge at mid height, away from the panel's
                // corners.
                const auto panel = phone().getSections().front().bounds;
                expectColourNear (at ((float) panel.getX() + 4.0f, (float) panel.getCentreY()), s.panel, 0,
                                  where + "first panel");
                if (view == 0)
                    expectColourNear (at (90.0f, 116.0f), s.control, 2, where + "Balance dial");

                // Names come out like "phone-blend-dark-2x", one for each theme, view and scale,
                // so no picture overwrites another.
                writeSnapshot (image, "phone-" + juce::String (view == 0 ? "blend" : "mod") + "-" + themeName + "-"
                                          + juce::String (scale) + "x");
            }
        }
        // open() builds the new editor before its assignment drops the old one. Without this
        // reset, two editors would briefly exist on the same processor.
        editor.reset();
    }
}
