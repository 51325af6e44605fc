#pragma once
// The overlay's pixels: a top-down 32-bit DIB section selected into a memory context,
// one word a virtual-screen pixel, premultiplied 0xAARRGGBB, handed to the system with
// UpdateLayeredWindow. Text is drawn with GDI into the same context.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/image/geometry.h"
#include "core/selection/overlay_pixels.h"
#include "win/handle.h"

namespace scrollcap::win {

class overlaySurface {
 public:
  overlaySurface(const overlaySurface&) = delete;
  overlaySurface& operator=(const overlaySurface&) = delete;

  void fill(Rect r, std::uint32_t colour) { scrollcap::fill(pixels, r, colour); }
  void fillRounded(Rect r, int radius, std::uint32_t colour) { scrollcap::fillRounded(pixels, r, radius, colour); }
  // One line centred horizontally at the top of `r`, ellipsis when too wide.
  void centerText(std::string_view text, Rect r, int height, int weight, COLORREF colour);
  // Text pixels come out of GDI with alpha 0; on an opaque background they are opaque.
  void restoreAlpha(Rect r, bool onlyWhereZero);

  Point size;
  // Released in reverse: the bitmap leaves the context, then it and the context go.
  unique_dc context;
  unique_bitmap bitmap;
  std::optional<scopedSelection> selected;
  HDC dc = nullptr;  // the context, for drawing
  pixelWords pixels;
  std::vector<std::uint32_t> dimRow;

 private:
  friend Result<std::unique_ptr<overlaySurface>> newOverlaySurface(int width, int height);
  overlaySurface() = default;
};

Result<std::unique_ptr<overlaySurface>> newOverlaySurface(int width, int height);

// The UI font at a character height of `height` pixels; empty when it cannot be made.
unique_font overlayFont(int height, int weight);

// The work area of the monitor at (or nearest to) the point, or `fallback`.
Rect monitorWorkArea(Point p, Rect fallback);

}  // namespace scrollcap::win
