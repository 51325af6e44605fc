/*
 * Creates the memory bitmap behind a layered window and writes text into it. After
 * newOverlaySurface selects the DIB section into its context, GDI calls on `dc` and direct writes
 * to `pixels` reach the same memory. GDI does not maintain alpha, so centerText flushes its
 * drawing and then repairs the alpha through restoreAlpha.
 */
#include "win/overlay_surface.h"

#include "win/gdi_capture.h"
#include "win/screen_procs.h"
#include "win/win_string.h"

namespace scrollcap::win {

Result<std::unique_ptr<overlaySurface>> newOverlaySurface(int width, int height) {
  // The product is widened first so it cannot overflow: 8000 × 5000 is just accepted, 8001 × 5000
  // is refused.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > maximumCapturePixels)
    return fail("屏幕尺寸无效或过大");
  const screenProcs& p = procs();
  std::unique_ptr<overlaySurface> s(new overlaySurface);
  s->size = {width, height};
  s->context.reset(p.createCompatibleDC(nullptr));
  if (!s->context) return fail(systemMessage(GetLastError()));
  s->dc = s->context.get();
  BITMAPINFO info{};
  info.bmiHeader = bitmapHeader(width, height);
  void* bits = nullptr;
  s->bitmap.reset(p.createDIBSection(s->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!s->bitmap || !bits) return fail(systemMessage(GetLastError()));  // the members release what was made
  s->selected.emplace(s->dc, s->bitmap.get());
  s->pixels = {static_cast<std::uint32_t*>(bits), width, height};
  s->dimRow.assign(static_cast<std::size_t>(width), overlayColour::dim);
  return s;
}

unique_font overlayFont(int height, int weight) {
  // A negative height asks for the character height; a positive one would mean the cell height,
  // including internal leading.
  return unique_font(procs().createFont(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                                        ANTIALIASED_QUALITY, 0, L"Microsoft YaHei UI"));
}

void overlaySurface::restoreAlpha(Rect r, bool onlyWhereZero) {
  r = r.intersect(pixels.bounds());
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      std::uint32_t& w = pixels.at(x, y);
      // Only the top byte changes. With the flag set, 0x00FFFFFF becomes 0xFFFFFFFF while
      // 0x80102030 stays; without it, the latter becomes 0xFF102030.
      if (!onlyWhereZero || (w >> 24) == 0) w |= 0xFF000000u;
    }
}

void overlaySurface::centerText(std::string_view text, Rect r, int height, int weight, COLORREF colour) {
  const std::wstring line = winString(text);
  if (r.empty() || line.empty()) return;
  const unique_font font = overlayFont(height, weight);
  if (!font) return;
  // Declared after `font`, so the old font is selected back before this one is deleted.
  const scopedSelection selectedFont(dc, font.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT box{r.x0, r.y0, r.x1, r.y1};
  DrawTextW(dc, line.data(), static_cast<int>(line.size()), &box,
            DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // GDI may still hold the text in its batch, and restoreAlpha reads the memory directly.
  procs().gdiFlush();
  restoreAlpha(r, true);
}

Rect monitorWorkArea(Point p, Rect fallback) {
  HMONITOR monitor = MonitorFromPoint(POINT{p.x, p.y}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return fallback;
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace scrollcap::win
