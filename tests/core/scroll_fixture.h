#pragma once
// Synthetic scrolling windows with a known ground truth: text-like pages, fixed bars, and
// the frames a viewport shows at given scroll offsets.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/image/image.h"
#include "support/pictures.h"

namespace scrollcap::testing {

// Text-like lines on white between rows y0 and y1: every row band of 22 holds a line of
// dark glyphs whose layout depends on `seed` and the line number.
inline void drawText(RgbaImage& image, int y0, int y1, std::uint32_t seed) {
  fillRows(image, y0, y1, 255);
  for (int line = 0; y0 + line * 22 < y1; ++line) {
    std::uint32_t state = seed * 7919u + static_cast<std::uint32_t>(line) * 104729u;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    const int top = y0 + line * 22 + 5;
    int x = 8 + static_cast<int>(next() % 20);
    const int end = image.width() - 8 - static_cast<int>(next() % 120);
    while (x < end) {
      const int glyph = 3 + static_cast<int>(next() % 8);
      for (int y = top; y < std::min(top + 11, y1); ++y)
        for (int gx = x; gx < std::min(x + glyph, end); ++gx)
          if ((next() >> 7) % 5 != 0) {
            std::uint8_t* p = image.at(gx, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(30 + (next() >> 9) % 50);
          }
      x += glyph + 2 + static_cast<int>(next() % 5);
    }
  }
}

inline RgbaImage rows(const RgbaImage& source, int y0, int y1) {
  RgbaImage out(source.width(), y1 - y0);
  for (int y = y0; y < y1; ++y)
    std::memcpy(out.row(y - y0), source.row(y), static_cast<std::size_t>(source.width()) * 4);
  return out;
}

inline RgbaImage stack(const std::vector<RgbaImage>& parts) {
  int height = 0;
  for (const RgbaImage& p : parts) height += p.height();
  RgbaImage out(parts[0].width(), height);
  int y = 0;
  for (const RgbaImage& p : parts)
    for (int r = 0; r < p.height(); ++r)
      std::memcpy(out.row(y++), p.row(p.bounds().y0 + r), static_cast<std::size_t>(p.width()) * 4);
  return out;
}

inline bool samePixels(const RgbaImage& a, const RgbaImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(a.bounds().y0 + y), b.row(b.bounds().y0 + y), static_cast<std::size_t>(a.width()) * 4))
      return false;
  return true;
}

// A window showing `page` through a viewport of `bodyRows` at each offset, with a fixed
// header above and a fixed footer below the scrolled part.
inline std::vector<RgbaImage> windowFrames(const RgbaImage& header, const RgbaImage& page, const RgbaImage& footer,
                                           int bodyRows, const std::vector<int>& offsets) {
  std::vector<RgbaImage> frames;
  for (int offset : offsets) frames.push_back(stack({header, rows(page, offset, offset + bodyRows), footer}));
  return frames;
}

// A page of mixed content: text, a photo-like gradient block with grain, a table with
// grid lines, a blank paragraph, and text again, repeated to `height` rows.
inline RgbaImage richPage(int width, int height, std::uint32_t seed) {
  RgbaImage page(width, height);
  for (int y0 = 0; y0 < height; y0 += 1000) {
    const int end = std::min(height, y0 + 1000);
    drawText(page, y0, std::min(end, y0 + 400), seed + static_cast<std::uint32_t>(y0));
    std::uint32_t state = seed ^ static_cast<std::uint32_t>(y0);
    for (int y = y0 + 400; y < std::min(end, y0 + 600); ++y)
      for (int x = 0; x < width; ++x) {
        state = state * 1664525u + 1013904223u;
        std::uint8_t* p = page.at(x, y);
        const int grain = static_cast<int>(state >> 28);
        p[0] = static_cast<std::uint8_t>((x * 255 / std::max(1, width - 1) + grain) & 255);
        p[1] = static_cast<std::uint8_t>(((y - y0 - 400) + grain) & 255);
        p[2] = static_cast<std::uint8_t>(120 + grain);
        p[3] = 255;
      }
    if (end > y0 + 600) {
      fillRows(page, y0 + 600, std::min(end, y0 + 800), 250);
      for (int y = y0 + 600; y < std::min(end, y0 + 800); ++y)
        for (int x = 0; x < width; ++x)
          if ((y - y0) % 25 == 0 || x % 97 == 0 ||
              (x % 97 > 10 && x % 97 < 10 + (y * 7 + x) % 40 && (y - y0) % 25 > 8 && (y - y0) % 25 < 18)) {
            std::uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = 60;
          }
    }
    if (end > y0 + 800) fillRows(page, y0 + 800, std::min(end, y0 + 860), 255);
    if (end > y0 + 860) drawText(page, y0 + 860, end, seed * 3 + static_cast<std::uint32_t>(y0));
  }
  return page;
}

}  // namespace scrollcap::testing
