#pragma once
// A long screenshot-like page drawn here, 1920 pixels wide: a column of text drawn the way
// Windows draws it (anti-aliased with coloured sub-pixel fringes, proportional glyphs at
// any third of a pixel, some of it in link blue), coloured bars and photo-like blocks.
// libpng packs it to 8–9 % of its raw size, as it does real screenshots of text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/image/image.h"

namespace bench {
namespace text_page_internal {

using scrollcap::RgbaImage;

constexpr int kWidth = 1920;
// Where the text column's lines end, at the most: a document as a browser lays it out.
constexpr int kColumnRight = 1200;

struct Rng {
  std::uint32_t s = 12345;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int below(int n) { return int(next() % std::uint32_t(n)); }
};

inline void put(const RgbaImage& im, int x, int y, int r, int g, int b) {
  std::uint8_t* p = im.at(x, y);
  p[0] = std::uint8_t(r);
  p[1] = std::uint8_t(g);
  p[2] = std::uint8_t(b);
  p[3] = 255;
}

inline void bar(const RgbaImage& im, int x0, int y0, int x1, int y1, int r, int g, int b) {
  for (int y = std::max(0, y0); y < std::min(im.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(im.width(), x1); ++x) put(im, x, y, r, g, b);
}

// A glyph's coverage at three samples a pixel across (one per sub-pixel), 16 rows high.
struct Glyph {
  int advance = 0;  // whole pixels
  std::vector<std::uint8_t> coverage;
};
constexpr int kGlyphHeight = 16;

inline std::vector<Glyph> makeGlyphs(Rng& rng) {
  std::vector<Glyph> glyphs(90);
  for (Glyph& g : glyphs) {
    g.advance = 5 + rng.below(6);
    const int w = g.advance * 3;
    g.coverage.assign(std::size_t(w) * kGlyphHeight, 0);
    auto at = [&](int x, int y) -> std::uint8_t& { return g.coverage[std::size_t(y) * w + x]; };
    const int top = rng.below(4) ? 4 : 1, base = rng.below(5) ? 13 : 15;
    for (int strokes = 2 + rng.below(3); strokes > 0; --strokes) {
      switch (rng.below(3)) {
        case 0: {  // a stem, a third of a pixel over one pixel wide
          const int x = 2 + rng.below(w - 7);
          for (int y = top; y < base; ++y)
            for (int t = 0; t < 4; ++t) at(x + t, y) = 255;
          break;
        }
        case 1: {  // a bar one pixel high
          const int y = top + rng.below(base - top), x1 = w - rng.below(4);
          for (int x = rng.below(4); x < x1; ++x) at(x, y) = std::max<std::uint8_t>(at(x, y), 200);
          break;
        }
        default: {  // a bowl
          const double cx = w / 2.0, cy = (top + base) / 2.0 + 1, rx = w / 2.0 - 2, ry = (base - top) / 2.0;
          for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < w; ++x) {
              const double c = 1 - std::abs(std::hypot((x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry) - 0.85) * 5;
              if (c > 0) at(x, y) = std::max(at(x, y), std::uint8_t(std::min(1.0, c) * 255));
            }
        }
      }
    }
  }
  return glyphs;
}

// Draws a glyph starting `phase` sub-pixels into pixel `x`: each colour channel takes the
// coverage around its own sub-pixel through a 1-2-3-2-1 filter, which gives the coloured
// fringes of sub-pixel anti-aliasing.
inline void drawGlyph(const RgbaImage& im, int x, int y, int phase, const Glyph& g, const int ink[3]) {
  const int w = g.advance * 3;
  for (int gy = 0; gy < kGlyphHeight && y + gy < im.height(); ++gy)
    for (int px = 0; px <= g.advance && x + px < im.width(); ++px) {
      int cover[3];
      for (int ch = 0; ch < 3; ++ch) {
        int sum = 0;
        for (int k = -2; k <= 2; ++k) {
          const int sx = px * 3 + ch + k - phase;
          if (sx >= 0 && sx < w) sum += g.coverage[std::size_t(gy) * w + sx] * (3 - std::abs(k));
        }
        cover[ch] = sum / 9;
      }
      if (!cover[0] && !cover[1] && !cover[2]) continue;
      std::uint8_t* p = im.at(x + px, y + gy);
      for (int ch = 0; ch < 3; ++ch) p[ch] = std::uint8_t(p[ch] - (p[ch] - ink[ch]) * cover[ch] / 255);
    }
}

}  // namespace text_page_internal

inline scrollcap::RgbaImage textPage(int height) {
  using namespace text_page_internal;
  RgbaImage im(kWidth, height);
  std::memset(im.row(0), 255, std::size_t(kWidth) * height * 4);
  Rng rng;
  const std::vector<Glyph> glyphs = makeGlyphs(rng);
  const int text[3] = {34, 34, 34}, link[3] = {0, 102, 204};

  int y = 0;
  while (y < height) {
    const int kind = rng.below(12);
    if (kind == 0) {
      // A coloured header bar.
      const int h = 40 + rng.below(30), r = rng.below(200), g = rng.below(200), b = 55 + rng.below(200);
      bar(im, 0, y, kWidth, y + h, r, g, b);
      y += h + 20;
    } else if (kind == 1) {
      // A photo: smooth colour gradients with sensor noise.
      const int h = 300 + rng.below(300), x0 = 100 + rng.below(400), w = 600 + rng.below(700);
      for (int py = y; py < std::min(height, y + h); ++py)
        for (int px = x0; px < std::min(kWidth, x0 + w); ++px) {
          const int u = px - x0, v = py - y, n = rng.below(9) - 4;
          put(im, px, py, std::clamp(40 + u * 180 / w + n, 0, 255), std::clamp(90 + v * 120 / h + n, 0, 255),
              std::clamp(200 - (u + v) * 150 / (w + h) + n, 0, 255));
        }
      y += h + 30;
    } else {
      // A paragraph: lines of words, now and then a link, a side bar in a soft colour.
      const int lines = 3 + rng.below(12);
      bar(im, 40, y, 52, y + lines * 24, 220, 230, 245);
      for (int l = 0; l < lines && y < height; ++l, y += 24) {
        int x = 80;
        const int right = kColumnRight - rng.below(l + 1 == lines ? kColumnRight / 2 : 120);
        while (x < right) {
          const int letters = 1 + rng.below(9);
          const int* ink = rng.below(15) ? text : link;
          int sub = x * 3;  // in thirds of a pixel
          for (int c = 0; c < letters; ++c) {
            const Glyph& g = glyphs[rng.below(int(glyphs.size()))];
            if (sub / 3 + g.advance + 1 >= right) break;
            drawGlyph(im, sub / 3, y + 4, sub % 3, g, ink);
            sub += g.advance * 3 + rng.below(2);
          }
          x = sub / 3 + 5;
        }
      }
      y += 18;
    }
  }
  return im;
}

}  // namespace bench
