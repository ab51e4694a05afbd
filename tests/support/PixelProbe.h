#pragma once

// Pixel probes and child lookups for the editor's drawing tests (message thread).

#include "TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace TS::test
{

/** The pixel that contains the point p. */
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

inline void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const juce::String& where)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << where;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << where;
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << where;
}

/** The first direct child that is a text button with this text (and shown, if asked), or nullptr. */
inline juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text, bool mustBeVisible = false)
{
    for (auto* c : parent.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c))
            if (b->getButtonText() == text && (! mustBeVisible || b->isVisible()))
                return b;
    return nullptr;
}

/** Writes an image as PNG into the folder named by TESSARON_SNAPSHOT_DIR (relative to the
    working directory), when it is set: the screens in docs/screens are made this way. */
inline void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TESSARON_SNAPSHOT_DIR", {});
    if (dir.isEmpty())
        return;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (dir).getChildFile (name + ".png");
    TS::test::createFolder (file.getParentDirectory());
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << file.getFullPathName();
}

} // namespace TS::test

namespace juce
{
/** Readable rectangles and points in test failure messages. */
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os) { *os << r.toString(); }
template <typename T>
void PrintTo (const Point<T>& p, std::ostream* os) { *os << p.toString(); }
} // namespace juce
