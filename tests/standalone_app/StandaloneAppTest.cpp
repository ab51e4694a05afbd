// The standalone application as a user starts it: its own process on the test display,
// no audio device, a home folder holding the demo loops. Its window is read through X
// (size, pixels) and compared with the same editor rendered in this process; tabs are
// clicked through XTest; it must quit cleanly on a window close and on SIGTERM.

#include "XWindowProbe.h"
#include "support/EditorTestSupport.h"
#include "support/StandaloneRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace TS;
using namespace TS::test;

namespace
{
constexpr const char* windowTitle = "Tessaron";

/** The program, started with HOME pointing at a fresh folder whose data folder holds the
    demo loops, so it reads and writes nothing of the user's. */
struct App
{
    App()
    {
        home = juce::File (TESSARON_TEST_TMP).getChildFile ("app-home-" + juce::Uuid().toString());
        samples = home.getChildFile (".local/share/Tessaron/samples");
        samples.createDirectory();
        for (auto* name : { "Full_Drums_120.wav", "Chord Sequence C Minor_120.wav" })
            juce::File (TESSARON_SAMPLES_DIR).getChildFile (name).copyFileTo (samples.getChildFile (name));

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0)
                env.emplace_back (*e);
        env.push_back ("HOME=" + home.getFullPathName().toStdString());

        pid = fork();
        if (pid == 0)
        {
            std::vector<char*> envp;
            for (auto& s : env)
                envp.push_back (s.data());
            envp.push_back (nullptr);
            const std::string exe = TESSARON_STANDALONE_EXE;
            char* argv[] = { const_cast<char*> (exe.c_str()), nullptr };
            execve (exe.c_str(), argv, envp.data());
            _exit (127);
        }
    }

    ~App()
    {
        if (pid > 0 && ! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        home.deleteRecursively();
    }

    /** Waits for the window to be mapped and painted; 0 when it never came. */
    unsigned long waitForWindow (int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100)
        {
            if (auto w = x.findWindow (windowTitle))
            {
                juce::Thread::sleep (1500);   // start-up paints, the no-device notice
                return w;
            }
            if (hasExited (0))
                return 0;
            juce::Thread::sleep (100);
        }
        return 0;
    }

    /** True once the process has ended (waiting up to timeoutMs); status holds its wait status. */
    bool hasExited (int timeoutMs)
    {
        for (int waited = 0; ! exited; waited += 50)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
                exited = true;
            else if (waited >= timeoutMs)
                break;
            else
                juce::Thread::sleep (50);
        }
        return exited;
    }

    bool exitedCleanly() const { return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    juce::File home, samples;
    XWindowProbe x;
    pid_t pid = -1;
    bool exited = false;
    int status = 0;
};

juce::Image toImage (const WindowPixels& p, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (p.at (area.getX() + x, area.getY() + y)));
    return image;
}

/** Share of pixels in area whose colours differ by more than a little. */
double differingShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 24 ? 1 : 0;
    return (double) differing / (double) juce::jmax (1, area.getWidth() * area.getHeight());
}

/** The editor the program should show, rendered here from the same data folder. */
struct Reference
{
    explicit Reference (const juce::File& dataFolder)
    {
        AudioTabComponent::overrideDefaultSampleDirectory (dataFolder);
        editor = std::make_unique<TessaronPluginEditor> (*rig.processor);
        editor->stopTimer();
        AudioTabComponent::overrideDefaultSampleDirectory ({});
        tick (*editor, 20);   // no device runs this processor either: the notice shows
    }

    ~Reference() { editor = nullptr; }

    juce::Image show (int tab)
    {
        editor->getStandaloneLayout()->getTabs().setCurrentTabIndex (tab);
        return snapshot (*editor);
    }

    /** Centre of a tab's button in editor coordinates. */
    juce::Point<int> tabButtonCentre (int tab)
    {
        auto* button = editor->getStandaloneLayout()->getTabs().getTabbedButtonBar().getTabButton (tab);
        return editor->getLocalArea (button, button->getLocalBounds()).getCentre();
    }

    StandaloneRig rig;
    std::unique_ptr<TessaronPluginEditor> editor;
};

// Window decorations JUCE draws itself (no window manager): a 4-pixel resizable border
// and a 26-pixel title bar around the editor.
constexpr int border = 4, titleBar = 26;
const juce::Rectangle<int> editorArea (border, border + titleBar, 720, 638);
} // namespace

TEST (StandaloneApp, OpensAt720By638WithTheTabsAndTheDemoLoops)
{
    App app;
    ASSERT_TRUE (app.x.isOpen()) << "no X display";
    const auto window = app.waitForWindow();
    ASSERT_NE (window, 0u) << "no window titled " << windowTitle;

    int width = 0, height = 0;
    app.x.getSize (window, width, height);
    EXPECT_EQ (width, 720 + 2 * border);
    EXPECT_EQ (height, 638 + titleBar + 2 * border);

    Reference reference (app.samples.getParentDirectory());
    auto& layout = *reference.editor->getStandaloneLayout();
    ASSERT_EQ (layout.getAudioTab (0).getNameLabel().getText(), "Full_Drums_120");
    ASSERT_EQ (layout.getAudioTab (1).getNameLabel().getText(), "Chord Sequence C Minor_120");
    const juce::Rectangle<int> all (0, 0, 720, 638);

    const char* names[] = { "blend", "audio1", "audio2" };
    for (int tab = 0; tab < 3; ++tab)
    {
        if (tab > 0)
        {
            const auto at = reference.tabButtonCentre (tab) + editorArea.getPosition();
            app.x.click (window, at.x, at.y);
            juce::Thread::sleep (700);
        }

        const auto shot = app.x.capture (window);
        ASSERT_EQ (shot.width, width);
        const auto seen = toImage (shot, editorArea);
        const auto expected = reference.show (tab);
        writePng (seen, juce::String ("standalone-app-") + names[tab] + ".png");

        // The same picture as the editor rendered here (the hovered tab may differ).
        EXPECT_LT (differingShare (seen, expected, all), 0.02) << names[tab];

        if (tab > 0)
        {
            // The file's name in its label, pixel for pixel.
            auto& label = layout.getAudioTab (tab - 1).getNameLabel();
            const auto area = reference.editor->getLocalArea (&label, label.getLocalBounds());
            EXPECT_LT (differingShare (seen, expected, area), 0.01) << names[tab];
            EXPECT_GT (differingShare (seen, reference.show (0), area), 0.02) << "no text in " << names[tab];
        }
    }

    // The notice that no device is available, in the strip beside Play and Loop.
    const auto notice = reference.editor->getLocalArea (&layout.getDeviceNotice(),
                                                         layout.getDeviceNotice().getLocalBounds());
    EXPECT_LT (closestPixelDistance (toImage (app.x.capture (window), editorArea), notice, juce::Colour (0xffff4040)), 60);
}

enum class Quit { closeRequest, closeButton, terminateSignal };

class StandaloneAppQuits : public testing::TestWithParam<Quit> {};

TEST_P (StandaloneAppQuits, Cleanly)
{
    App app;
    ASSERT_TRUE (app.x.isOpen()) << "no X display";
    const auto window = app.waitForWindow();
    ASSERT_NE (window, 0u) << "no window titled " << windowTitle;

    switch (GetParam())
    {
        case Quit::closeRequest:    app.x.requestClose (window); break;               // a window manager's close
        case Quit::closeButton:     app.x.click (window, 720 + border - 14, 16); break;  // JUCE's own title bar
        case Quit::terminateSignal: kill (app.pid, SIGTERM); break;
    }

    ASSERT_TRUE (app.hasExited (10000)) << "still running";
    EXPECT_TRUE (app.exitedCleanly()) << "wait status " << app.status;
    // A clean quit saves the application's settings (audio device, window position).
    EXPECT_TRUE (app.home.getChildFile (".config/Tessaron.settings").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Ways, StandaloneAppQuits,
                          testing::Values (Quit::closeRequest, Quit::closeButton, Quit::terminateSignal));
