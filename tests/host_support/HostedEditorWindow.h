#pragma once

// A hosted plug-in's editor shown the way a DAW shows it: the host-side editor that JUCE's
// VST3 hosting returns from createEditorIfNeeded (a VST3PluginWindow, which embeds the
// plug-in's own X11 window through XEmbed) inside a real top-level window on the display.
// Pixels are read from the plug-in's native window, pointer events go through the X server.

#include "XWindowAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace TS::host
{

class HostedEditorWindow
{
public:
    /** Opens the instance's editor in a new top-level window at the editor's own size and
        waits until the plug-in has attached its window. Check isOpen() afterwards. */
    explicit HostedEditorWindow (juce::AudioPluginInstance& instance);

    /** Closes the editor as a host does: the editor goes first, then the window. */
    ~HostedEditorWindow();

    bool isOpen() const noexcept { return editor != nullptr; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** Resizes as a DAW does when the user drags its window frame: the window and the
        host-side editor change size, which reaches the plug-in through IPlugView::onSize
        (after its checkSizeConstraint). Waits until the plug-in's X window has the size the
        host-side editor ended up with, or the timeout passes; returns that final size. */
    juce::Rectangle<int> hostResize (int width, int height, int timeoutMs = 3000);

    /** The plug-in's own X window (0 until it is attached) and its size in pixels. */
    x11::WindowId pluginWindow() const;
    juce::Rectangle<int> pluginWindowSize() const { return x11::windowSize (pluginWindow()); }

    /** The plug-in window's pixels, read from the X server. */
    juce::Image grab() const { return x11::grabWindow (pluginWindow()); }
    juce::Colour pixel (int x, int y) const { return x11::windowPixel (pluginWindow(), x, y); }

    /** Writes grab() as a PNG into the test's temporary folder (for a failure's message)
        and returns its path, or an empty text when nothing could be read. */
    juce::String saveGrab (const juce::String& name) const;

    /** Runs the message loop (the plug-in's events and timers run on it too) until the
        pixel has the colour, or the timeout passes. Returns whether it got there. */
    bool waitForPixel (int x, int y, juce::Colour expected, int timeoutMs = 3000) const;

    /** Runs the message loop until the predicate holds or the timeout passes. */
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000);
    /** Runs the message loop for a while (lets repaints and timers happen). */
    static void pumpFor (int milliseconds);

    /** Left click at (x, y) of the plug-in window (physical pixels) through XTest, with
        the window raised until the pointer is over it; the message loop runs in between, as
        with a real user. false when XTest is missing or the window stays covered. */
    bool click (int x, int y);
    /** Press at from, move in steps to to, release there. */
    bool drag (juce::Point<int> from, juce::Point<int> to, int steps = 8);

private:
    class TopLevel;

    juce::AudioPluginInstance& instance;
    std::unique_ptr<TopLevel> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace TS::host
