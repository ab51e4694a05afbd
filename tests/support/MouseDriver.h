#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TS::test
{

/** Sends mouse events to a component through the peer of its on-screen top-level window,
    as the windowing system would: positions are in the target component's coordinates. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& target) : component (target) {}

    void move (juce::Point<float> p) { send (p, {}); }
    void down (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void up (juce::Point<float> p) { send (p, {}); }

    /** A single click, a second after the previous event so it never pairs into a double-click. */
    void click (juce::Point<float> p)
    {
        time += 1000;
        move (p);
        down (p);
        up (p);
    }

    void doubleClick (juce::Point<float> p)
    {
        click (p);
        down (p);
        up (p);
    }

    /** Moves the mouse off every component of the window (to its far corner outside it). */
    void leave()
    {
        if (auto* peer = component.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { -50.0f, -50.0f }, {},
                                    juce::MouseInputSource::defaultPressure, 0.0f, nextTime());
    }

private:
    void send (juce::Point<float> local, juce::ModifierKeys mods)
    {
        auto* peer = component.getPeer();
        jassert (peer != nullptr);
        if (peer == nullptr)
            return;

        const auto inPeer = peer->getComponent().getLocalPoint (&component, local);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                                juce::ModifierKeys::currentModifiers = mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, nextTime());
    }

    // Event times 10 ms apart: close enough for JUCE to count two clicks as a double-click.
    juce::int64 nextTime() { return time += 10; }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace TS::test
