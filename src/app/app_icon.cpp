/*
 * Paints a fixed set of filled rectangles in one accent colour into a small square picture, and
 * packs that picture as PNG for callers that need encoded bytes.
 */
#include "app/app_icon.h"

#include "core/image/png.h"

namespace scrollcap::app {

RgbaImage appIconImage(Rgba accent) {
  // Corners are x0, y0, x1, y1 with the end excluded: {4, 4, 13, 8} fills columns 4 to 12 and rows
  // 4 to 7.
  static constexpr Rect strokes[] = {
      {4, 4, 13, 8},    {4, 4, 8, 13},     // top left
      {19, 4, 28, 8},   {24, 4, 28, 13},   // top right
      {4, 24, 13, 28},  {4, 19, 8, 28},    // bottom left
      {19, 24, 28, 28}, {24, 19, 28, 28},  // bottom right
      {13, 13, 19, 19},                    // centre square
  };
  RgbaImage icon(32, 32);
  for (const Rect& r : strokes)
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        std::uint8_t* p = icon.at(x, y);
        p[0] = accent.r, p[1] = accent.g, p[2] = accent.b, p[3] = accent.a;
      }
  return icon;
}

std::vector<std::uint8_t> appIcon(Rgba accent) {
  auto bytes = encodePngBytes(appIconImage(accent));
  // A failed encoding gives an empty vector, not an error.
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

}  // namespace scrollcap::app
