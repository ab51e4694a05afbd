#pragma once

// Reading a window's pixels back from the screen on Windows, as a user would see them
// (child windows of other modules, such as a hosted plug-in's editor, included).

#include <juce_graphics/juce_graphics.h>

#include <windows.h>

#include <vector>

namespace TS::test
{
/** Where the pixels are read from: the screen (for another program's window), or the
    window's own device context (for a window of the calling program, child windows
    included: Wine's screen reads leave out what the calling program itself has drawn). */
enum class GrabFrom { screen, windowItself };

/** The whole window's pixels (frame included). */
inline juce::Image grabWindow (HWND window, GrabFrom from = GrabFrom::screen)
{
    RECT r {};
    GetWindowRect (window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;

    const bool own = from == GrabFrom::windowItself;
    HDC screen = own ? GetWindowDC (window) : GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, w, h);
    auto* old = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, w, h, screen, own ? 0 : r.left, own ? 0 : r.top, SRCCOPY);
    SelectObject (memory, old);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        std::vector<uint32_t> rows ((size_t) (w * h));
        GetDIBits (memory, bitmap, 0, (UINT) h, rows.data(), &info, DIB_RGB_COLORS);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data.setPixelColour (x, y, juce::Colour (rows[(size_t) (y * w + x)] | 0xff000000u));
    }

    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (own ? window : nullptr, screen);
    return image;
}
} // namespace TS::test
