/*
 * Formats a pixel's colour as text, and places and paints an enlarged view of the pixels around a
 * point. The box from magnifierBox is a square grid of equal cells inside a one-pixel border.
 * paintMagnifier works the cell size back out of that box, so the two must agree on the layout.
 */
#include "core/selection/magnifier.h"

#include <algorithm>
#include <cstdio>

namespace scrollcap {
namespace {

constexpr std::uint32_t crossHair = 0xFF10B981;
constexpr std::uint32_t border = 0xFFFFFFFF;

// Ignores the fourth byte and forces full opacity: bytes 16, 185, 129 give 0xFF10B981.
std::uint32_t opaqueWord(const std::uint8_t* rgba) {
  return 0xFF000000u | static_cast<std::uint32_t>(rgba[0]) << 16 | static_cast<std::uint32_t>(rgba[1]) << 8 | rgba[2];
}

}  // namespace

std::string rgbText(const std::uint8_t* rgba) {
  char text[32];
  std::snprintf(text, sizeof text, "RGB(%d, %d, %d)", rgba[0], rgba[1], rgba[2]);
  return text;
}

std::string hexText(const std::uint8_t* rgba) {
  // Seven characters and the terminator fill this exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgba[0], rgba[1], rgba[2]);
  return text;
}

Rect magnifierBox(Point pointer, Rect surface, unsigned dpi) {
  // Scales to the nearest whole pixel, taking a dpi of 0 as 96.
  const int cell = std::max(1, static_cast<int>((magnifiedSize * (dpi ? dpi : 96) + 48) / 96));
  const int side = cell * magnifiedPixels + 2;  // a pixel of border on each side
  const int gap = side / 6;
  int x = pointer.x + gap, y = pointer.y + gap;
  // Without room on the right or below, the box flips to the pointer's other side.
  if (x + side > surface.x1) x = pointer.x - gap - side;
  if (y + side > surface.y1) y = pointer.y - gap - side;
  // The inner max keeps the clamp's bounds in order when the surface is smaller than the box,
  // which then starts at the surface's edge.
  x = std::clamp(x, surface.x0, std::max(surface.x0, surface.x1 - side));
  y = std::clamp(y, surface.y0, std::max(surface.y0, surface.y1 - side));
  return Rect::fromSize(x, y, side, side);
}

void paintMagnifier(const pixelWords& surface, Rect box, const RgbaImage& screen, Point at) {
  const Rect inner{box.x0 + 1, box.y0 + 1, box.x1 - 1, box.y1 - 1};
  const int cell = inner.width() / magnifiedPixels;
  if (cell <= 0) return;
  fill(surface, box, border);
  const int half = magnifiedPixels / 2;
  for (int j = 0; j < magnifiedPixels; ++j)
    for (int i = 0; i < magnifiedPixels; ++i) {
      // The cell at i = j = half shows `at` itself; points off the screen come out black.
      const Point source{at.x - half + i, at.y - half + j};
      const std::uint32_t colour =
          screen.bounds().contains(source) ? opaqueWord(screen.at(source.x, source.y)) : 0xFF000000u;
      fill(surface, Rect::fromSize(inner.x0 + i * cell, inner.y0 + j * cell, cell, cell), colour);
    }
  // The cross-hair: the pixel under the pointer framed, its row and column marked faintly.
  const Rect centre = Rect::fromSize(inner.x0 + half * cell, inner.y0 + half * cell, cell, cell);
  // Drawn after the cells and just outside the centre one, so the frame covers its neighbours'
  // edges but not the colour being pointed at. A cell of 20 gives a line of 2.
  const int line = std::max(1, cell / 8);
  fill(surface, {centre.x0 - line, centre.y0 - line, centre.x1 + line, centre.y0}, crossHair);
  fill(surface, {centre.x0 - line, centre.y1, centre.x1 + line, centre.y1 + line}, crossHair);
  fill(surface, {centre.x0 - line, centre.y0, centre.x0, centre.y1}, crossHair);
  fill(surface, {centre.x1, centre.y0, centre.x1 + line, centre.y1}, crossHair);
}

}  // namespace scrollcap
