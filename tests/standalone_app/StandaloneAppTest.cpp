// The standalone application as a user starts it: its own process on the test display,
// a home folder holding the demo loops, and either no audio device or an ALSA default
// device that hands what it plays to this test. Its window is read through X (size,
// pixels) and compared with the same editor rendered in this process; tabs and buttons
// are clicked through XTest; it must quit cleanly on a window close and on SIGTERM.

#include "support/XWindowProbe.h"
#include "support/TestFolders.h"
#include "support/EditorTestSupport.h"
#include "support/StandaloneRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace TS;
using namespace TS::test;

namespace
{
constexpr const char* windowTitle = "Tessaron";

/** An audio output device for the program: its ~/.asoundrc makes ALSA's default device
    write the raw samples it plays (32-bit float, interleaved, as JUCE opens it) into a
    FIFO, which a thread here drains at about twice real time. The FIFO paces the
    device's thread, which the "null" sink alone would let spin. */
class DeviceTap
{
public:
    explicit DeviceTap (const juce::File& home)
    {
        const auto path = home.getChildFile ("device.fifo").getFullPathName();
        mkfifo (path.toRawUTF8(), 0600);
        home.getChildFile (".asoundrc")
            .replaceWithText ("pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + path
                              + "\"\n  format \"raw\"\n}\n");

        // Open before the program starts, so its open for writing never blocks.
        fd = open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK);
        reader = std::thread ([this] { drain(); });
    }

    /** Only once the program has ended: a writer without a reader would get SIGPIPE. */
    ~DeviceTap()
    {
        stopping = true;
        reader.join();
        if (fd >= 0)
            close (fd);
    }

    bool isOpen() const noexcept { return fd >= 0; }

    /** Samples (both channels) received so far. */
    size_t size()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return bytes.size() / sizeof (float);
    }

    /** The samples from index from (interleaved) on. */
    std::vector<float> samplesFrom (size_t from)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const size_t total = bytes.size() / sizeof (float);
        std::vector<float> result (total > from ? total - from : 0);
        if (! result.empty())
            std::memcpy (result.data(), bytes.data() + from * sizeof (float), result.size() * sizeof (float));
        return result;
    }

    /** Waits until count more samples than after have arrived; false on a time-out. */
    bool waitFor (size_t after, size_t count, int timeoutMs = 20000)
    {
        for (int waited = 0; size() < after + count; waited += 20)
        {
            if (waited >= timeoutMs)
                return false;
            juce::Thread::sleep (20);
        }
        return true;
    }

    /** Waits for the first non-zero sample from index from on; its index, or -1 on a time-out. */
    long waitForSound (size_t from, int timeoutMs = 10000)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 50)
        {
            const auto samples = samplesFrom (from);
            const auto it = std::find_if (samples.begin(), samples.end(), [] (float x) { return x != 0.0f; });
            if (it != samples.end())
                return (long) (from + (size_t) (it - samples.begin()));
            juce::Thread::sleep (50);
        }
        return -1;
    }

private:
    void drain()
    {
        std::vector<char> chunk (16384);
        while (! stopping)
        {
            const auto n = fd >= 0 ? read (fd, chunk.data(), chunk.size()) : -1;
            if (n > 0)
            {
                const std::lock_guard<std::mutex> guard (mutex);
                bytes.insert (bytes.end(), chunk.data(), chunk.data() + n);
            }
            juce::Thread::sleep (20);   // 16 KiB per 20 ms: 2 x 48 kHz stereo float
        }
    }

    int fd = -1;
    std::thread reader;
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::vector<char> bytes;
};

/** The program, started with HOME pointing at a fresh folder whose data folder holds the
    demo loops, so it reads and writes nothing of the user's. */
struct App
{
    enum class Device { none, tap };

    explicit App (Device device = Device::none, bool phonePreview = false)
    {
        home = juce::File (TESSARON_TEST_TMP).getChildFile ("app-home-" + juce::Uuid().toString());
        samples = home.getChildFile (".local/share/Tessaron/samples");
        TS::test::createFolder (samples);
        for (auto* name : { "Full_Drums_120.wav", "Chord Sequence C Minor_120.wav" })
            juce::File (TESSARON_SAMPLES_DIR).getChildFile (name).copyFileTo (samples.getChildFile (name));

        // Without a tap, no ~/.asoundrc: on a machine without a sound card ALSA has no device.
        if (device == Device::tap)
            tap = std::make_unique<DeviceTap> (home);

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "TS_PREVIEW_IPHONE=", 18) != 0)
                env.emplace_back (*e);
        env.push_back ("HOME=" + home.getFullPathName().toStdString());
        if (phonePreview)
            env.push_back ("TS_PREVIEW_IPHONE=1");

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
        tap = nullptr;
        home.deleteRecursively();
    }

    /** Waits for the window to be mapped and painted; 0 when it never came. */
    unsigned long waitForWindow (int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100)
        {
            if (auto w = x.findWindow (windowTitle, (long) pid))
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
    std::unique_ptr<DeviceTap> tap;
    XWindowProbe x;
    pid_t pid = -1;
    bool exited = false;
    int status = 0;
};

juce::Image toImage (const WindowPixels& p, juce::Rectangle<int> area)
{
    if (p.width < area.getRight() || p.height < area.getBottom())
        return {};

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

/** Clicks at (x, y) of the window until its editor area looks like expected (share of
    differing pixels below maxShare), or about five seconds pass; returns the last
    picture. A loaded machine may be slow to repaint, and a synthetic click that lands
    while the program is still busy is sent once more. */
juce::Image clickUntilShown (App& app, unsigned long window, juce::Point<int> at, const juce::Image& expected,
                             juce::Rectangle<int> editorArea, double maxShare = 0.02)
{
    juce::Image seen;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        app.x.click (window, at.x, at.y);
        for (int waited = 0; waited < 2500; waited += 100)
        {
            juce::Thread::sleep (100);
            seen = toImage (app.x.capture (window), editorArea);
            if (differingShare (seen, expected, expected.getBounds()) < maxShare)
                return seen;
        }
    }
    return seen;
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
        return centreOf (*editor->getStandaloneLayout()->getTabs().getTabbedButtonBar().getTabButton (tab));
    }

    /** Centre of a component in editor coordinates (for a tab's widget, show its tab first). */
    juce::Point<int> centreOf (juce::Component& c)
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).getCentre();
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
        const auto expected = reference.show (tab);
        const auto seen = tab == 0 ? toImage (app.x.capture (window), editorArea)
                                   : clickUntilShown (app, window, reference.tabButtonCentre (tab) + editorArea.getPosition(),
                                                      expected, editorArea);
        ASSERT_EQ (seen.getWidth(), 720);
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

/** Index of the first interleaved stereo frame of stream at which file's frames
    first..first + count - 1 appear sample for sample, or -1. */
long findFileFrames (const std::vector<float>& stream, const juce::AudioBuffer<float>& file, int first, int count)
{
    const long frames = (long) stream.size() / 2;
    for (long j = 0; j + count <= frames; ++j)
    {
        int i = 0;
        while (i < count && stream[(size_t) (2 * (j + i))] == file.getSample (0, first + i)
               && stream[(size_t) (2 * (j + i) + 1)] == file.getSample (1, first + i))
            ++i;
        if (i == count)
            return j;
    }
    return -1;
}

TEST (StandaloneApp, PlaysThroughTheAudioDevice)
{
    App app (App::Device::tap);
    ASSERT_TRUE (app.x.isOpen()) << "no X display";
    ASSERT_TRUE (app.tap->isOpen());
    const auto window = app.waitForWindow();
    ASSERT_NE (window, 0u) << "no window titled " << windowTitle;

    Reference reference (app.samples.getParentDirectory());
    auto& layout = *reference.editor->getStandaloneLayout();
    constexpr size_t second = 2 * 48000;

    // The device runs the players: output arrives, silent while stopped, and the window
    // says nothing about a missing device.
    ASSERT_TRUE (app.tap->waitFor (0, second)) << "the program sent nothing to the audio device";
    const auto stopped = app.tap->samplesFrom (0);
    EXPECT_TRUE (std::all_of (stopped.begin(), stopped.end(), [] (float x) { return x == 0.0f; }));
    const auto notice = reference.editor->getLocalArea (&layout.getDeviceNotice(), layout.getDeviceNotice().getLocalBounds());
    EXPECT_GT (closestPixelDistance (toImage (app.x.capture (window), editorArea), notice, juce::Colour (0xffff4040)), 100);

    // "Play" blends the two demo loops: sound, finite and under the clip ceiling.
    const auto toPixels = [] (juce::Point<int> p) { return p + editorArea.getPosition(); };
    const auto play = toPixels (reference.centreOf (layout.getPlayButton()));
    size_t mark = app.tap->size();
    app.x.click (window, play.x, play.y);
    const auto start = app.tap->waitForSound (mark);
    ASSERT_GE (start, 0) << "no sound after Play";
    ASSERT_TRUE (app.tap->waitFor ((size_t) start, 2 * second));
    auto blended = app.tap->samplesFrom ((size_t) start);
    blended.resize (2 * second);
    EXPECT_GT (std::count_if (blended.begin(), blended.end(), [] (float x) { return x != 0.0f; }), (long) second / 2);
    EXPECT_TRUE (std::all_of (blended.begin(), blended.end(), [] (float x) { return std::isfinite (x) && std::abs (x) <= 1.0f; }));

    // Audio 1's own Play auditions the drum loop alone, straight from its first sample.
    const auto audio1 = reference.show (1);
    clickUntilShown (app, window, toPixels (reference.tabButtonCentre (1)), audio1, editorArea);
    auto& tab = layout.getAudioTab (0);
    const auto tabPlay = toPixels (reference.centreOf (tab.getPlayButton()));
    const auto& drums = tab.getBuffer();
    ASSERT_EQ (drums.getNumChannels(), 2);
    int first = 0;
    while (first < drums.getNumSamples() && drums.getSample (0, first) == 0.0f)
        ++first;
    ASSERT_LT (first + 4096, drums.getNumSamples());

    mark = app.tap->size();
    app.x.click (window, tabPlay.x, tabPlay.y);
    long found = -1;
    for (size_t seconds = 1; found < 0 && seconds <= 8; ++seconds)   // of what the device played
    {
        ASSERT_TRUE (app.tap->waitFor (mark, seconds * second));
        found = findFileFrames (app.tap->samplesFrom (mark), drums, first, 4096);
    }
    EXPECT_GE (found, 0) << "the drum loop's opening is not in what the device played";

    // The device opened at its default rate (44100 Hz, the lowest from 44.1 kHz up that
    // this device offers) and was moved to the drum loop's 48000 Hz; a clean quit keeps
    // that as the chosen setting.
    kill (app.pid, SIGTERM);
    ASSERT_TRUE (app.hasExited (10000)) << "still running";
    const auto settings = juce::parseXML (app.home.getChildFile (".config/Tessaron.settings"));
    ASSERT_NE (settings, nullptr);
    const juce::XmlElement* setup = nullptr;
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "audioSetup")
            setup = value->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr) << "no audio setup saved";
    EXPECT_EQ (setup->getDoubleAttribute ("audioDeviceRate"), 48000.0);
}

enum class Quit { closeRequest, closeButton, terminateSignal, terminateSignalInPhonePreview };

class StandaloneAppQuits : public testing::TestWithParam<Quit> {};

TEST_P (StandaloneAppQuits, Cleanly)
{
    App app (App::Device::none, GetParam() == Quit::terminateSignalInPhonePreview);
    ASSERT_TRUE (app.x.isOpen()) << "no X display";
    const auto window = app.waitForWindow();
    ASSERT_NE (window, 0u) << "no window titled " << windowTitle;

    if (GetParam() == Quit::terminateSignalInPhonePreview)
    {
        int width = 0, height = 0;
        app.x.getSize (window, width, height);
        EXPECT_EQ (width, 800 + 2 * border) << "the phone preview's 800 x 360";
        EXPECT_EQ (height, 360 + titleBar + 2 * border);
    }

    switch (GetParam())
    {
        case Quit::closeRequest:    app.x.requestClose (window); break;               // a window manager's close
        case Quit::closeButton:     app.x.click (window, 720 + border - 14, 16); break;  // JUCE's own title bar
        case Quit::terminateSignal:
        case Quit::terminateSignalInPhonePreview:
            kill (app.pid, SIGTERM);
            break;
    }

    ASSERT_TRUE (app.hasExited (10000)) << "still running";
    EXPECT_TRUE (app.exitedCleanly()) << "wait status " << app.status;
    // A clean quit saves the application's settings (audio device, window position).
    EXPECT_TRUE (app.home.getChildFile (".config/Tessaron.settings").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Ways, StandaloneAppQuits,
                          testing::Values (Quit::closeRequest, Quit::closeButton, Quit::terminateSignal,
                                           Quit::terminateSignalInPhonePreview));
