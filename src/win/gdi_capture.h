#pragma once
// Pixels from the screen with GDI: a rectangle of the virtual desktop, or one top-level
// window asked to render itself. Both give an opaque RGBA image at (0,0). Captures block
// for one GDI copy or one window render; they run on background threads.
#include <windows.h>

#include <functional>

#include "core/error.h"
#include "core/image/dib.h"
#include "core/image/geometry.h"
#include "core/image/image.h"
#include "core/screen/window_target.h"

namespace scrollcap::win {

inline constexpr char windowProtectedText[] = "目标窗口禁止截图";

// One capture buffer holds at most this many pixels (160,000,000 bytes).
constexpr long long maximumCapturePixels = 40'000'000;

int metric(int index);
// All monitors together; coordinates left of or above the primary monitor are negative.
Rect virtualScreen();
// The header of a top-down 32-bit DIB of that size.
BITMAPINFOHEADER bitmapHeader(int width, int height);

// Draws the wanted pixels into `memory`, which holds a DIB section of the requested size;
// true on success.
using renderer = std::function<bool(HDC screen, HDC memory)>;

// The raw pixels a renderer drew into a width × height DIB. Every GDI object is released
// on every way out.
Result<dibPixels> captureBitmap(int width, int height, const renderer& render);
Result<dibPixels> readDesktop(Rect rect);
Result<RgbaImage> captureDesktop(Rect rect);
// The window's whole visible frame at its current place and size, off-screen and covered
// parts included. Only the target's handle is used.
Result<RgbaImage> captureWindow(const windowTarget& target);
// True when the window forbids capture (any display affinity).
bool windowProtected(HWND handle);

}  // namespace scrollcap::win
