#include "HostedEditorWindow.h"
#include "../support/TestFolders.h"

namespace TS::host
{

/** The DAW's plug-in window: a bare top-level that always wraps the editor it holds,
    whichever side changed the editor's size. */
class HostedEditorWindow::TopLevel : public juce::Component
{
public:
    TopLevel()
    {
        setOpaque (true);
        setTopLeftPosition (32, 32);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }

    x11::WindowId nativeWindow() const
    {
        auto* peer = getPeer();
        return peer != nullptr ? (x11::WindowId) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }
};

HostedEditorWindow::HostedEditorWindow (juce::AudioPluginInstance& hosted)
    : instance (hosted)
{
    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    window = std::make_unique<TopLevel>();
    window->setSize (editor->getWidth(), editor->getHeight());
    window->addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);
    x11::keepContentsOffscreen (window->nativeWindow());

    // The plug-in window is attached once the embedding window is on screen; JUCE's
    // hosting does that from the message loop.
    pumpUntil ([this]
    {
        int depth = 0;
        const auto id = x11::deepestMappedDescendant (window->nativeWindow(), &depth);
        return id != 0 && depth >= 2;
    });
}

HostedEditorWindow::~HostedEditorWindow()
{
    // JUCE's hosting side (XEmbedComponent) answers a ConfigureNotify of the plug-in's
    // window with a MessageManager::callAsync that holds its own raw pointer: run what is
    // queued while that pointer is still alive, or the message would run on a freed one.
    pumpFor (40);

    // As a DAW closes a plug-in window: the plug-in's view is removed while its parent
    // window still exists, then the window goes.
    editor.reset();
    window.reset();
    pumpFor (20);
}

x11::WindowId HostedEditorWindow::pluginWindow() const
{
    if (window == nullptr)
        return 0;

    int depth = 0;
    const auto id = x11::deepestMappedDescendant (window->nativeWindow(), &depth);
    return depth >= 2 ? id : 0;
}

juce::Rectangle<int> HostedEditorWindow::hostResize (int width, int height, int timeoutMs)
{
    if (editor == nullptr)
        return {};

    window->setSize (width, height);
    editor->setSize (width, height);

    pumpUntil ([this] { return pluginWindowSize() == editor->getLocalBounds(); }, timeoutMs);
    return editor->getLocalBounds();
}

juce::String HostedEditorWindow::saveGrab (const juce::String& name) const
{
    const auto image = grab();

    if (! image.isValid())
        return {};

    const auto dir = juce::File (TESSARON_TEST_TMP);
    TS::test::createFolder (dir);
    const auto file = dir.getChildFile (name + "-" + juce::Uuid().toString().substring (0, 8) + ".png");
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};

    return file.getFullPathName();
}

bool HostedEditorWindow::waitForPixel (int x, int y, juce::Colour expected, int timeoutMs) const
{
    return pumpUntil ([&] { return pixel (x, y) == expected; }, timeoutMs);
}

bool HostedEditorWindow::pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void HostedEditorWindow::pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

bool HostedEditorWindow::click (int x, int y)
{
    return drag ({ x, y }, { x, y }, 0);
}

bool HostedEditorWindow::drag (juce::Point<int> from, juce::Point<int> to, int steps)
{
    const auto target = pluginWindow();

    if (target == 0)
        return false;

    // Another test's window may open on top of ours at any moment in a parallel run: raise
    // ours until the pointer is over it before pressing.
    bool over = false;

    for (int attempt = 0; attempt < 50 && ! over; ++attempt)
    {
        x11::raise (target);
        pumpFor (20);

        if (! x11::movePointer (target, from.x, from.y))
            return false;

        pumpFor (20);
        over = x11::pointerIsOver (target);
    }

    if (! over)
        return false;

    x11::pressLeftButton (true);
    pumpFor (20);

    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        x11::movePointer (target, p.x, p.y);
        pumpFor (10);
    }

    x11::pressLeftButton (false);
    pumpFor (30);
    return true;
}

} // namespace TS::host
