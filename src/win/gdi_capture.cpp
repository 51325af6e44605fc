/*
 * Grabs pixels from the desktop or from a single window through GDI and returns them as bytes or
 * as an RGBA image. Both ways share one helper that sets up a 32-bit memory bitmap, lets a
 * callback draw into it and copies the result out. The desktop callback blits from the screen; the
 * window callback has the window print itself, and the result is then cropped to its visible
 * frame. Failures come back as Result errors with a message for the user.
 */
#include "win/gdi_capture.h"

#include <cstring>
#include <utility>

#include "win/handle.h"
#include "win/screen_procs.h"
#include "win/win_string.h"
#include "win/window_target.h"

namespace scrollcap::win {
namespace {

constexpr char badSizeText[] = "截图范围无效或过大";
constexpr char noDesktopText[] = "无法访问桌面: %w";
constexpr char noMemoryContextText[] = "无法创建截图缓冲区: %w";
constexpr char noPixelsText[] = "无法分配截图像素: %w";
constexpr char renderFailedText[] = "未能读取画面";
constexpr char targetGoneText[] = "目标窗口已关闭或最小化";
constexpr char noWindowSizeText[] = "无法获取目标窗口的尺寸";
constexpr char printFailedText[] = "无法直接捕获此窗口，请试试拖拽框选";
constexpr char allBlackText[] = "目标窗口返回了黑屏，请试试拖拽框选";

constexpr DWORD sourceCopyWithLayers = SRCCOPY | CAPTUREBLT;  // layered windows included
constexpr UINT renderFullContent = 2;                         // PW_RENDERFULLCONTENT

// The last error of the call that just failed, as the cause of `format`.
Error systemFailure(const char* format) {
  // Read before anything else, since a later call could replace the thread's last error.
  const DWORD code = GetLastError();
  return Error::wrap(format, Error(systemMessage(code), errorKind::system));
}

// Alpha is ignored and the scan stops at the first coloured pixel; an image without pixels counts
// as black.
bool allBlack(const RgbaImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* p = image.row(y);
    for (int x = 0; x < image.width(); ++x, p += 4)
      if (p[0] | p[1] | p[2]) return false;
  }
  return true;
}

}  // namespace

int metric(int index) { return procs().metric(index); }

// The origin is negative when a monitor lies left of or above the primary one: x = -1920 with cx =
// 3840 spans -1920 to 1920.
Rect virtualScreen() {
  const int x = metric(SM_XVIRTUALSCREEN), y = metric(SM_YVIRTUALSCREEN);
  const int cx = metric(SM_CXVIRTUALSCREEN), cy = metric(SM_CYVIRTUALSCREEN);
  return Rect{x, y, x + cx, y + cy}.canonical();
}

BITMAPINFOHEADER bitmapHeader(int width, int height) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = -height;  // top-down: row 0 is the top row
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  return h;
}

// `render` draws into the memory context, whose bitmap starts at 0,0, and returns false on
// failure. The size is multiplied as long long so that a huge request is rejected instead of
// overflowing int.
Result<dibPixels> captureBitmap(int width, int height, const renderer& render) {
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > maximumCapturePixels)
    return fail(badSizeText, errorKind::badSelection);
  // A std::thread is its own system thread, so the device contexts below stay on one.
  const screenProcs& p = procs();

  unique_screen_dc screen(p.getDC(nullptr));
  if (!screen) return fail(systemFailure(noDesktopText));
  unique_dc memory(p.createCompatibleDC(screen.get()));
  if (!memory) return fail(systemFailure(noMemoryContextText));

  BITMAPINFO info{};
  info.bmiHeader = bitmapHeader(width, height);
  void* bits = nullptr;
  unique_bitmap bitmap(p.createDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return fail(systemFailure(noPixelsText));  // the error is read before the release
  // Declared after the bitmap so that it ends first: GDI won't delete a bitmap still selected into
  // a context.
  const scopedSelection selected(memory.get(), bitmap.get());

  if (!render(screen.get(), memory.get())) return fail(renderFailedText, errorKind::system);
  // GDI may batch drawing, so it must finish before the bits are read directly.
  p.gdiFlush();

  // 32-bit rows need no padding: 1920 x 1080 takes 8,294,400 bytes.
  const std::size_t size = static_cast<std::size_t>(width) * height * 4;
  dibPixels pixels{std::make_unique_for_overwrite<std::uint8_t[]>(size), size};
  // The bits belong to the bitmap and go with it on return, hence the copy.
  std::memcpy(pixels.bytes.get(), bits, size);
  return pixels;
}

Result<dibPixels> readDesktop(Rect rect) {
  return captureBitmap(rect.width(), rect.height(), [&](HDC screen, HDC memory) {
    return procs().bitBlt(memory, 0, 0, rect.width(), rect.height(), screen, rect.x0, rect.y0, sourceCopyWithLayers) !=
           0;
  });
}

Result<RgbaImage> captureDesktop(Rect rect) {
  auto pixels = readDesktop(rect);
  if (!pixels) return failed(pixels);
  return rgbaFromDIB(std::move(*pixels), rect.width(), rect.height());
}

Result<RgbaImage> captureWindow(const windowTarget& target) {
  HWND handle = hwndOf(target);
  // Everything but the handle is read again: the window may have moved since the pick.
  const auto current = targetWindow(handle);
  if (!current) return fail(targetGoneText, errorKind::targetLost);
  if (windowProtected(handle)) return fail(windowProtectedText, errorKind::protectedTarget);

  RECT raw{};
  if (!procs().windowRect(handle, &raw)) return fail(noWindowSizeText, errorKind::targetLost);
  const Rect bounds = current->bounds;
  // The crop below indexes the printed bitmap by these bounds, so a frame reaching outside the raw
  // rectangle would read beyond it.
  if (!bounds.empty() &&
      (bounds.x0 < raw.left || bounds.x1 > raw.right || bounds.y0 < raw.top || bounds.y1 > raw.bottom))
    return fail(noWindowSizeText, errorKind::targetLost);

  const int rawWidth = raw.right - raw.left, rawHeight = raw.bottom - raw.top;
  auto pixels = captureBitmap(rawWidth, rawHeight, [&](HDC, HDC memory) {
    return procs().printWindow(handle, memory, renderFullContent) != 0;
  });
  if (!pixels) return fail(printFailedText, errorKind::system);
  const RgbaImage whole = rgbaFromDIB(std::move(*pixels), rawWidth, rawHeight);

  // The raw rectangle includes the invisible resize borders; keep the visible frame.
  RgbaImage frame(bounds.width(), bounds.height());
  // Screen to bitmap coordinates: raw.left 93 and bounds.x0 100 give dx 7, so each row is copied
  // from its eighth pixel.
  const int dx = bounds.x0 - raw.left, dy = bounds.y0 - raw.top;
  for (int y = 0; y < frame.height(); ++y)
    std::memcpy(frame.row(y), whole.at(dx, dy + y), static_cast<std::size_t>(frame.width()) * 4);

  // Printing can report success yet leave only black.
  if (allBlack(frame)) return fail(allBlackText);
  return frame;
}

// A nonzero affinity means the window restricts capture; a failed query yields false.
bool windowProtected(HWND handle) {
  DWORD affinity = 0;
  return procs().displayAffinity(handle, &affinity) && affinity != 0;
}

}  // namespace scrollcap::win
