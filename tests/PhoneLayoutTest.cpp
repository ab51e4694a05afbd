// The phone layout preview and the tablet notice: view switching and the theme button through
// clicks on an on-screen window, the layout figures, and pixel probes of rendered images.
// With TESSARON_SNAPSHOT_DIR set, the notice's screens are written there (docs/screens holds them).

#include "ui/phone/IOSStandaloneNotice.h"
#include "ui/phone/IPhoneBlendPrototype.h"

#include "support/EditorTestSupport.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{
using TS::test::closestPixelDistance;
using TS::test::expectColourNear;
using TS::test::pixelAt;

/** Stands in for the editor's look-and-feel: a scheme holder whose colour table follows the
    scheme the way the editor's applyTheme sets it. */
struct SchemedLookAndFeel : juce::LookAndFeel_V4, TS::SchemeHolder
{
    explicit SchemedLookAndFeel (const TS::Scheme& s) { setScheme (s); }

    // The scheme is kept by address, not copied, so it has to outlive this object. The tests
    // depend on that: they compare scheme pointers, not colours, to tell which theme is active.
    void setScheme (const TS::Scheme& s)
    {
        scheme = &s;
        // This must come before the setColour calls. In JUCE, setColourScheme refills the whole
        // colour table from the given base scheme, so colours set earlier would be overwritten.
        setColourScheme (s.isDark ? getDarkColourScheme() : getLightColourScheme());
        setColour (juce::ResizableWindow::backgroundColourId, s.background);
        setColour (juce::Label::textColourId, s.text);
        setColour (juce::TextButton::textColourOnId, s.text);
        setColour (juce::TextButton::textColourOffId, s.text);
        setColour (juce::ComboBox::textColourId, s.text);
        setColour (juce::TextButton::buttonColourId, s.control);
        // On and off share one fill, so a toggled button cannot be told from an untoggled one by
        // its background colour here; the tests ask getToggleState instead.
        setColour (juce::TextButton::buttonOnColourId, s.control);
        setColour (juce::ComboBox::backgroundColourId, s.control);
        setColour (juce::ComboBox::outlineColourId, s.controlBorder);
    }
};

/** A parent carrying the look-and-feel, with the component under test as its child. */
struct Host : juce::Component
{
    // The child is neither owned nor resized later. Its size is read once here, so it must already
    // have its final size, and it has to be declared before the Host so that it outlives it.
    Host (juce::Component& child, const TS::Scheme& s) : lookAndFeel (s)
    {
        // A JUCE component without its own look-and-feel searches up its parents, so setting it on
        // the Host is enough for the child and everything inside it.
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (child);
        setSize (child.getWidth(), child.getHeight());
    }

    ~Host() override
    {
        // Takes the window away while the Host is still whole. In tests that only render an image
        // there is no window and this does nothing.
        removeFromDesktop();
        // The lookAndFeel member is destroyed before the juce::Component base, so the base must
        // let go of its pointer first.
        setLookAndFeel (nullptr);
    }

    SchemedLookAndFeel lookAndFeel;
};

// With mustBeVisible left false, the search also covers buttons of the view that is switched off.
// The two view checks below need this, since they look up Clear in order to ask whether it is
// hidden.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text, bool mustBeVisible = false)
{
    return TS::test::buttonWithText (parent, text, mustBeVisible);
}

// Looks at direct children only and returns the first match in child order, or nullptr. It
// compares the component name, not displayed text, so a dial's caption is looked up with findLabel
// instead.
juce::Component* findNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

juce::Label* findLabel (juce::Component& parent, const juce::String& text)
{
    // Only direct children that are labels count, and the text must match exactly, so the long
    // description line has to be spelled out in full by its callers.
    for (auto* c : parent.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            if (l->getText() == text)
                return l;
    return nullptr;
}

// Samples two controls from each view. Both pairs must exist whichever view is active, because
// switching only hides them. isVisible reads a component's own flag, so the answer does not depend
// on a window being open.
bool onlyBlendViewShows (juce::Component& phone)
{
    return findNamed (phone, "Balance")->isVisible() && findNamed (phone, "Out")->isVisible()
           && ! findNamed (phone, "Smoothing")->isVisible() && ! findButton (phone, "Clear")->isVisible();
}

// The mirror image of onlyBlendViewShows, not its negation: if controls of both views were
// showing, or of neither, both functions would return false.
bool onlyModViewShows (juce::Component& phone)
{
    return ! findNamed (phone, "Balance")->isVisible() && ! findNamed (phone, "Out")->isVisible()
           && findNamed (phone, "Smoothing")->isVisible() && findButton (phone, "Clear")->isVisible();
}

} // namespace

//==============================================================================
TEST (IPhoneBlendPrototype, ViewButtonsSwitchViewsOnClick)
{
    TS::IPhoneBlendPrototype phone;
    Host host (phone, TS::darkScheme);
    TS::test::showOnDesktop (host);

    auto* modButton = findButton (phone, "MOD");
    auto* blendButton = findButton (phone, "BLEND");
    ASSERT_NE (modButton, nullptr);
    ASSERT_NE (blendButton, nullptr);
    EXPECT_EQ (phone.getView(), 0);
    EXPECT_TRUE (blendButton->getToggleState());
    EXPECT_TRUE (onlyBlendViewShows (phone));

    // The second press hits a button that is already on. It must stay on and keep its view, rather
    // than toggle off as an independent switch would.
    for (int press = 1; press <= 2; ++press)
    {
        TS::test::click (*modButton);
        EXPECT_EQ (phone.getView(), 1) << "after press " << press << " of MOD";
        EXPECT_TRUE (modButton->getToggleState()) << press;
        EXPECT_FALSE (blendButton->getToggleState()) << press;
        EXPECT_TRUE (onlyModViewShows (phone)) << press;
        // An assertion that stops the test, because the next line reads element 0. The two
        // sections are the modulator panel and the untitled panel holding the description.
        ASSERT_EQ (phone.getSections().size(), 2u);
        EXPECT_EQ (phone.getSections()[0].title, "MODULATOR");
    }

    TS::test::click (*blendButton);
    EXPECT_EQ (phone.getView(), 0);
    EXPECT_TRUE (onlyBlendViewShows (phone));
    EXPECT_EQ (phone.getSections().size(), 5u);
    // The step grid belongs to the modulator view, so its rectangle must be empty again after
    // switching back.
    EXPECT_TRUE (phone.getStepGrid().isEmpty());

    auto* description = findLabel (phone, "Mode: Multiply. Multiplies Audio 1 by Audio 2.");
    ASSERT_NE (description, nullptr);
    EXPECT_TRUE (description->isVisible()) << "shared by both views";
}

TEST (IPhoneBlendPrototype, ThemeButtonNamesTheOtherThemeAfterRefresh)
{
    TS::IPhoneBlendPrototype phone;
    // The pointer is fetched once and kept, because the button's text is what changes: after the
    // first refresh a search for "Dark" would no longer match it.
    auto* themeButton = findButton (phone, "Dark");
    ASSERT_NE (themeButton, nullptr) << "built outside any scheme holder, it starts from the light scheme";
    EXPECT_EQ (phone.getDialLookAndFeel().scheme, &TS::lightScheme);

    Host host (phone, TS::darkScheme);
    TS::test::showOnDesktop (host);
    phone.refreshScheme();
    EXPECT_EQ (themeButton->getButtonText(), "Light");
    EXPECT_EQ (phone.getDialLookAndFeel().scheme, &TS::darkScheme);

    // What the editor does on the button: toggle the theme, recolour, refresh.
    int toggles = 0;
    // The order inside matters: the Host's scheme is replaced first, so that refreshScheme finds
    // the new one. Refreshing first would leave the button text and dials one theme behind.
    phone.onToggleTheme = [&] {
        ++toggles;
        host.lookAndFeel.setScheme (host.lookAndFeel.scheme->isDark ? TS::lightScheme : TS::darkScheme);
        phone.refreshScheme();
    };

    struct Step { const TS::Scheme* scheme; const char* text; };
    // The test starts dark, so the first click gives light with the text "Dark", and the second
    // gives dark with the text "Light". The text names the theme a click would lead to.
    for (const auto& step : { Step { &TS::lightScheme, "Dark" }, Step { &TS::darkScheme, "Light" } })
    {
        TS::test::click (*themeButton);
        EXPECT_EQ (host.lookAndFeel.scheme, step.scheme);
        EXPECT_EQ (themeButton->getButtonText(), step.text);
        EXPECT_EQ (phone.getDialLookAndFeel().scheme, step.scheme);
    }
    EXPECT_EQ (toggles, 2);
}

TEST (IPhoneBlendPrototype, PanelsOfBothViews)
{
    using R = juce::Rectangle<int>;
    // The expected figures follow from centring. The blend panels span 732, so x is (800 - 732) /
    // 2 = 34, or 134 at width 1000. The modulator panel is 522 wide, giving 139 and 239. At width
    // 300 the same sum gives -111, and the left margin of 8 applies instead. Neighbouring panels
    // are 8 apart: 34 + 512 + 8 = 554.
    struct Case { int view; int width; std::vector<std::pair<const char*, R>> panels; };
    const Case cases[] = {
        { 0, 800, { { "BLEND", R (34, 54, 512, 124) }, { "LEVELS", R (554, 54, 212, 124) },
                    { "TONE", R (34, 186, 312, 124) }, { "MIX", R (354, 186, 412, 124) }, { "", R (34, 318, 732, 32) } } },
        { 1, 800, { { "MODULATOR", R (139, 54, 522, 188) }, { "", R (139, 250, 522, 32) } } },
        // Wider than the design: the panels keep their sizes and centre.
        { 0, 1000, { { "BLEND", R (134, 54, 512, 124) }, { "LEVELS", R (654, 54, 212, 124) },
                     { "TONE", R (134, 186, 312, 124) }, { "MIX", R (454, 186, 412, 124) }, { "", R (134, 318, 732, 32) } } },
        { 1, 1000, { { "MODULATOR", R (239, 54, 522, 188) }, { "", R (239, 250, 522, 32) } } },
        // Narrower than a panel: pinned to the left of the page, never pushed off it.
        { 1, 300, { { "MODULATOR", R (8, 54, 522, 188) }, { "", R (8, 250, 522, 32) } } },
    };

    for (const auto& c : cases)
    {
        TS::IPhoneBlendPrototype phone;
        // The prototype is already 800 x 360 when built, so in the cases of width 800 setSize
        // changes nothing and JUCE sends no resized call. Those cases therefore check that setView
        // lays out the panels itself.
        phone.setView (c.view);
        phone.setSize (c.width, 360);

        const auto& sections = phone.getSections();
        // Must stop the test on a mismatch, since the loop indexes c.panels with the section
        // count.
        ASSERT_EQ (sections.size(), c.panels.size()) << "view " << c.view << " at " << c.width;
        for (size_t i = 0; i < sections.size(); ++i)
        {
            EXPECT_EQ (sections[i].title, c.panels[i].first) << "view " << c.view << " at " << c.width;
            EXPECT_EQ (sections[i].bounds, c.panels[i].second) << c.panels[i].first << " at " << c.width;
        }
    }
}

TEST (IPhoneBlendPrototype, ControlsAtTheirDesignPlaces)
{
    using R = juce::Rectangle<int>;
    TS::IPhoneBlendPrototype phone;
    // No setSize here: all the figures below hold for the size the constructor gives, so a
    // different default should fail at once instead of in every row.
    ASSERT_EQ (phone.getBounds(), R (0, 0, 800, 360));

    // A function per row lets finders returning button, label or plain component pointers share
    // one table, and delays each search until its row is checked. Captions are centred on their
    // control: Balance is centred at 50 + 40 = 90 and its label at 40 + 50 = 90.
    struct Case { const char* what; std::function<juce::Component*()> find; R bounds; };
    const Case cases[] = {
        { "<", [&] { return findButton (phone, "<", true); }, R (18, 16, 24, 24) },
        { "1 > 2", [&] { return findButton (phone, "1 > 2"); }, R (248, 16, 60, 24) },
        { "Random", [&] { return findButton (phone, "Random", true); }, R (316, 16, 70, 24) },
        { "theme", [&] { return findButton (phone, "Dark"); }, R (600, 16, 54, 24) },
        { "BLEND", [&] { return findButton (phone, "BLEND"); }, R (662, 16, 60, 24) },
        { "MOD", [&] { return findButton (phone, "MOD"); }, R (722, 16, 60, 24) },
        { "Balance", [&] { return findNamed (phone, "Balance"); }, R (50, 76, 80, 80) },
        { "Balance label", [&] { return findLabel (phone, "Balance"); }, R (40, 156, 100, 14) },
        { "Rectify", [&] { return findNamed (phone, "Rectify"); }, R (450, 76, 80, 80) },
        { "A1", [&] { return findNamed (phone, "A1"); }, R (566, 76, 16, 80) },
        { "Out", [&] { return findNamed (phone, "Out"); }, R (622, 76, 16, 80) },
        { "Out label", [&] { return findLabel (phone, "Out"); }, R (618, 156, 24, 14) },
        { "Vol", [&] { return findNamed (phone, "Vol"); }, R (702, 62, 40, 40) },
        { "Clip", [&] { return findNamed (phone, "Clip"); }, R (702, 114, 40, 40) },
        { "Clip label", [&] { return findLabel (phone, "Clip"); }, R (690, 154, 64, 12) },
        { "Morph", [&] { return findNamed (phone, "Morph"); }, R (670, 208, 80, 80) },
        { "Hi Cut", [&] { return findNamed (phone, "Hi Cut"); }, R (250, 208, 80, 80) },
        { "description", [&] { return findLabel (phone, "Mode: Multiply. Multiplies Audio 1 by Audio 2."); },
          R (46, 324, 708, 20) },
    };
    for (const auto& c : cases)
    {
        auto* component = c.find();
        ASSERT_NE (component, nullptr) << c.what;
        EXPECT_EQ (component->getBounds(), c.bounds) << c.what;
    }

    // The description is the same label in both views but moves with its panel, inset by 12 at
    // each side: 34 + 12 = 46 and 732 - 24 = 708 before, 139 + 12 = 151 and 522 - 24 = 498 now.
    phone.setView (1);
    const Case modCases[] = {
        { "On", [&] { return findButton (phone, "On"); }, R (151, 78, 44, 24) },
        { "Clear", [&] { return findButton (phone, "Clear"); }, R (241, 78, 56, 24) },
        { "Length:", [&] { return findLabel (phone, "Length:"); }, R (151, 208, 64, 24) },
        { "Div", [&] { return findLabel (phone, "Div"); }, R (325, 208, 38, 24) },
        { "Smoothing label", [&] { return findLabel (phone, "Smoothing"); }, R (535, 208, 80, 24) },
        { "Smoothing", [&] { return findNamed (phone, "Smoothing"); }, R (619, 204, 30, 30) },
        { "description", [&] { return findLabel (phone, "Mode: Multiply. Multiplies Audio 1 by Audio 2."); },
          R (151, 256, 498, 20) },
    };
    for (const auto& c : modCases)
    {
        auto* component = c.find();
        ASSERT_NE (component, nullptr) << c.what;
        EXPECT_EQ (component->getBounds(), c.bounds) << c.what;
    }
    // The grid fills the modulator panel's inner width, 498, and lies between the button row,
    // which ends at 102, and the length row, which starts at 208.
    EXPECT_EQ (phone.getStepGrid(), R (151, 108, 498, 90));
}

TEST (IPhoneBlendPrototype, PaintsPanelsDialsAndStepsInTheSchemeColours)
{
    for (const auto* scheme : { &TS::darkScheme, &TS::lightScheme })
    {
        TS::IPhoneBlendPrototype phone;
        Host host (phone, *scheme);
        // The prototype was built outside any scheme holder and so starts light. Without this
        // refresh the dark pass would not be testing the dark scheme throughout.
        phone.refreshScheme();
        const juce::String theme = scheme->isDark ? "dark" : "light";

        for (int view : { 0, 1 })
        {
            phone.setView (view);
            for (float scale : { 1.0f, 2.0f })
            {
                const auto image = host.createComponentSnapshot (host.getLocalBounds(), true, scale);
                // Probe points and areas are given in layout units and multiplied by the scale, so
                // one set of figures serves both image sizes.
                const auto at = [&] (float x, float y) { return pixelAt (image, { x * scale, y * scale }); };
                const auto area = [&] (juce::Rectangle<int> r) { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
                const juce::String where = theme + " view " + juce::String (view) + " at " + juce::String (scale) + "x: ";

                // Flat fills are compared with tolerance 0. The point (3, 3) lies outside all
                // panels in both views.
                expectColourNear (at (3, 3), scheme->background, 0, where + "background");
                const auto& first = phone.getSections().front();
                // Four units in from the panel's left edge is past the outline and still short of
                // the contents, which begin 12 in.
                expectColourNear (at ((float) first.bounds.getX() + 4.0f, (float) first.bounds.getCentreY()), scheme->panel,
                                  0, where + "panel fill");
                // Glyph edges are blended with the panel, so no fixed pixel is sure to have the
                // pure heading colour. The nearest match in the title strip is used, and the strip
                // is 20 high to end above the controls.
                EXPECT_LE (closestPixelDistance (image, area (first.bounds.withHeight (20).withTrimmedLeft (12)),
                                                 scheme->heading), 8)
                    << where << "title in the heading colour";

                if (view == 0)
                {
                    // Balance at (50, 76, 80, 80): r = 36 about (90, 116); at 0.5 the dot points straight up.
                    expectColourNear (at (90.0f, 116.0f), scheme->control, 2, where + "dial disc");
                    // The dot sits at 0.7 of the radius: 0.7 x 36 = 25.2 above the centre, so the
                    // probe is at (90, 90.8).
                    expectColourNear (at (90.0f, 116.0f - 0.7f * 36.0f), scheme->accent, 8, where + "dial dot");
                }
                else
                {
                    const auto grid = phone.getStepGrid();
                    expectColourNear (at ((float) grid.getX() + 14.0f, (float) grid.getY() + 39.0f), scheme->control, 0,
                                      where + "step cell fill");
                    // The bottom 12 rows of the grid at its left end: x 151 to 181, y 186 to 198.
                    const auto numberRow = juce::Rectangle<int> (grid.getX(), grid.getBottom() - 12, 30, 12);
                    // Text drawn at alpha 0.55 over an opaque panel comes out as a mix 55 % of the
                    // way from panel to text, so that mix is the colour to search for.
                    EXPECT_LE (closestPixelDistance (image, area (numberRow), scheme->panel.interpolatedWith (scheme->text, 0.55f)), 16)
                        << where << "step numbers in text at alpha 0.55 over the panel";
                }

            }
        }
    }
}

//==============================================================================
TEST (IOSStandaloneNotice, PanelAndButtonCentredInAnySize)
{
    // The panel is always 620 x 420, centred: (800 - 620) / 2 = 90 and (572 - 420) / 2 = 76. For
    // 801 the remainder 181 halves to 90, so an odd size leaves the extra unit on the right and
    // bottom.
    struct Case { int w; int h; juce::Rectangle<int> panel; };
    const Case cases[] = {
        { 800, 600, { 90, 90, 620, 420 } },
        { 801, 601, { 90, 90, 620, 420 } }, // integer division
        { 720, 572, { 50, 76, 620, 420 } }, // the plug-in's design size
    };

    for (const auto& c : cases)
    {
        TS::IOSStandaloneNotice notice;
        notice.setSize (c.w, c.h);
        EXPECT_EQ (TS::IOSStandaloneNotice::panelBounds (notice.getLocalBounds()), c.panel);
        EXPECT_EQ (notice.getButton().getButtonText(), "Got it");
        EXPECT_TRUE (notice.getButton().isVisible());
        // The button is centred across the panel, (620 - 140) / 2 = 240, and ends 420 - 355 - 38 =
        // 27 above its bottom edge.
        EXPECT_EQ (notice.getButton().getBounds(), juce::Rectangle<int> (c.panel.getX() + 240, c.panel.getY() + 355, 140, 38));
    }
}

TEST (IOSStandaloneNotice, PaintsPanelTextAndButtonInTheSchemeColours)
{
    for (const auto* scheme : { &TS::darkScheme, &TS::lightScheme })
    {
        TS::IOSStandaloneNotice notice;
        // Has to precede the Host, which takes its own size from the notice when constructed; the
        // image is rendered over the Host's bounds.
        notice.setSize (800, 600);
        Host host (notice, *scheme);
        const juce::String theme = scheme->isDark ? "dark" : "light";

        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = host.createComponentSnapshot (host.getLocalBounds(), true, scale);
            const auto at = [&] (float x, float y) { return pixelAt (image, { x * scale, y * scale }); };
            const auto area = [&] (juce::Rectangle<int> r) { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
            const juce::String where = theme + " at " + juce::String (scale) + "x: ";

            // The panel is at (90, 90, 620, 420); outside it, the dimming veil over nothing.
            expectColourNear (at (40, 40), juce::Colours::black.withAlpha (0.55f), 1, where + "veil");
            // Five units inside the panel's left edge, between the outline and the text column,
            // which starts at 118.
            expectColourNear (at (95, 300), scheme->panel, 0, where + "panel fill");
            // A strip three units wide across the left edge, so the outline is found without
            // fixing which pixel column carries its full colour.
            EXPECT_LE (closestPixelDistance (image, area ({ 90, 300, 3, 1 }), scheme->panelBorder), 12)
                << where << "panel outline";
            EXPECT_LE (closestPixelDistance (image, area ({ 118, 114, 564, 40 }), scheme->heading), 8)
                << where << "title in the heading colour";
            EXPECT_LE (closestPixelDistance (image, area ({ 118, 166, 564, 260 }), scheme->text), 8)
                << where << "body in the text colour";
            // The comparison is reversed here: no pixel may come near the text colour. The strip
            // covers y 427 to 444, between the end of the body box at 166 + 260 = 426 and the
            // button's top at 445.
            EXPECT_GT (closestPixelDistance (image, area ({ 118, 427, 564, 17 }), scheme->text), 40)
                << where << "body text stays inside its 260-high box, above the button";

            // The button at (330, 445, 140, 38): LookAndFeel_V4's background at 0.9 saturation.
            expectColourNear (at (336, 464), scheme->control.withMultipliedSaturation (0.9f), 2, where + "button");

            // The cast keeps the decimal point out of the file name, giving for example
            // notice-dark-2x. Theme and scale together make the four names distinct.
            TS::test::writeSnapshot (image, "notice-" + theme + "-" + juce::String ((int) scale) + "x");
        }
    }
}
