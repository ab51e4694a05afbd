#pragma once

// A top-level window whose native side is an in-memory peer: it records every area the
// component tree asks to repaint, and paints the pending area with JUCE's software
// renderer when told to, as a native window would on its next frame. Needs no display, so
// tests and benchmarks can check which regions a timer tick invalidates and time painting
// them. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TS::support
{

class RepaintRecorder : public juce::Component
{
public:
    /** Holds content at its current size (the content is not owned). */
    explicit RepaintRecorder (juce::Component& content)
    {
        setOpaque (true);
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
        paintPending(); // the first full frame
        takeRequests();
    }

    ~RepaintRecorder() override { removeFromDesktop(); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }

    /** Every area (in window pixels) asked for since the last call, merged. */
    juce::RectangleList<int> takeRequests()
    {
        auto result = peer()->requested;
        peer()->requested.clear();
        return result;
    }

    /** Paints the pending area into the window image; returns how many pixels that was. */
    int paintPending()
    {
        auto* p = peer();
        juce::RectangleList<int> region = p->pending;
        region.clipTo (getLocalBounds());
        p->pending.clear();

        if (region.isEmpty())
            return 0;

        if (p->image.getBounds() != getLocalBounds())
            p->image = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()),
                                    true, juce::SoftwareImageType());

        juce::LowLevelGraphicsSoftwareRenderer renderer (p->image);
        renderer.clipToRectangleList (region);
        p->handlePaint (renderer);

        int area = 0;
        for (auto& r : region)
            area += r.getWidth() * r.getHeight();
        return area;
    }

    /** What the window shows after the last paintPending(). */
    const juce::Image& image() const { return const_cast<RepaintRecorder*> (this)->peer()->image; }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& c, int style) : juce::ComponentPeer (c, style), bounds (c.getBounds()) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override
        {
            const bool resized = newBounds.getWidth() != bounds.getWidth() || newBounds.getHeight() != bounds.getHeight();
            bounds = newBounds;
            handleMovedOrResized();
            if (resized)
                repaint (bounds.withZeroOrigin());
        }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void repaint (const juce::Rectangle<int>& area) override
        {
            pending.add (area);
            requested.add (area);
        }
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

        using juce::ComponentPeer::handlePaint;

        juce::Rectangle<int> bounds;
        juce::RectangleList<int> pending, requested;
        juce::Image image;
    };

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }

    Peer* peer() { return static_cast<Peer*> (getPeer()); }
};

} // namespace TS::support
