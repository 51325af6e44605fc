#include "core/image/redact.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace scrollcap {
namespace {

// The average colour of each cell of `area` (clipped to the image), row by row.
struct cellGrid {
  Rect area;
  int cell = 1, columns = 0, rows = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a cell

  const std::uint8_t* at(int cx, int cy) const { return &rgba[(static_cast<std::size_t>(cy) * columns + cx) * 4]; }
};

cellGrid averages(const RgbaImage& image, Rect area, int cell) {
  cellGrid g;
  g.area = area.intersect(image.bounds());
  g.cell = std::max(1, cell);
  if (g.area.empty()) return g;
  g.columns = (g.area.width() + g.cell - 1) / g.cell;
  g.rows = (g.area.height() + g.cell - 1) / g.cell;
  g.rgba.resize(static_cast<std::size_t>(g.columns) * g.rows * 4);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(g.columns) * 4);
  for (int cy = 0; cy < g.rows; ++cy) {
    const int y0 = g.area.y0 + cy * g.cell, y1 = std::min(g.area.y1, y0 + g.cell);
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* p = image.at(g.area.x0, y);
      for (int cx = 0; cx < g.columns; ++cx) {
        const int n = std::min(g.cell, g.area.width() - cx * g.cell);
        std::uint32_t r = 0, gr = 0, b = 0, a = 0;
        for (int i = 0; i < n; ++i, p += 4) r += p[0], gr += p[1], b += p[2], a += p[3];
        std::uint32_t* s = &sums[static_cast<std::size_t>(cx) * 4];
        s[0] += r, s[1] += gr, s[2] += b, s[3] += a;
      }
    }
    for (int cx = 0; cx < g.columns; ++cx) {
      const std::uint32_t count =
          static_cast<std::uint32_t>(std::min(g.cell, g.area.width() - cx * g.cell) * (y1 - y0));
      const std::uint32_t* s = &sums[static_cast<std::size_t>(cx) * 4];
      std::uint8_t* out = &g.rgba[(static_cast<std::size_t>(cy) * g.columns + cx) * 4];
      for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((s[c] + count / 2) / count);
    }
  }
  return g;
}

// A cubic B-spline through the cell averages: smooth to its second derivative, so the
// surface shows no creases, and as wide as a Gaussian of about half a cell. `count`
// samples of a cell grid: for each, the first of its four cells and their weights in
// 1/128 (small enough that a weighted sum of 8-bit values fits 16 bits signed).
struct spline {
  std::vector<int> first;
  std::vector<std::array<int, 4>> weights;
};

constexpr int splineOne = 128;

spline splineTaps(int count, int cell) {
  spline s;
  s.first.resize(static_cast<std::size_t>(count));
  s.weights.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double u = (i + 0.5) / cell - 0.5;
    const double base = std::floor(u), t = u - base;
    const double w[4] = {(1 - t) * (1 - t) * (1 - t) / 6, (3 * t * t * t - 6 * t * t + 4) / 6,
                         (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, t * t * t / 6};
    std::array<int, 4> fixed{};
    int total = 0;
    for (int k = 0; k < 3; ++k) total += fixed[k] = static_cast<int>(w[k] * splineOne + 0.5);
    fixed[3] = splineOne - total;
    // Taps beyond the grid's ends fall on its end cells.
    s.first[static_cast<std::size_t>(i)] = static_cast<int>(base) - 1;
    s.weights[static_cast<std::size_t>(i)] = fixed;
  }
  return s;
}

}  // namespace

void pixelate(const RgbaImage& image, Rect area, int cell) {
  const cellGrid g = averages(image, area, cell);
  for (int y = g.area.y0; y < g.area.y1; ++y) {
    const int cy = (y - g.area.y0) / g.cell;
    std::uint8_t* p = image.at(g.area.x0, y);
    for (int cx = 0; cx < g.columns; ++cx) {
      const int n = std::min(g.cell, g.area.width() - cx * g.cell);
      const std::uint8_t* colour = g.at(cx, cy);
      for (int i = 0; i < n; ++i, p += 4) std::copy(colour, colour + 4, p);
    }
  }
}

void blurAway(const RgbaImage& image, Rect area, int cell) {
  const cellGrid g = averages(image, area, cell);
  if (g.area.empty()) return;
  const int w = g.area.width(), h = g.area.height();
  const std::size_t rowValues = static_cast<std::size_t>(w) * 4;
  const spline across = splineTaps(w, g.cell);
  const spline down = splineTaps(h, g.cell);
  // Each grid row drawn across the area's full width first; every row of pixels is then
  // the same four-weight mix of four of those rows, which runs along memory in 16-bit lanes.
  std::vector<std::int16_t> wide(static_cast<std::size_t>(g.rows) * rowValues);
  for (int cy = 0; cy < g.rows; ++cy) {
    std::int16_t* out = &wide[static_cast<std::size_t>(cy) * rowValues];
    for (int x = 0; x < w; ++x, out += 4) {
      const int first = across.first[static_cast<std::size_t>(x)];
      const std::array<int, 4>& wx = across.weights[static_cast<std::size_t>(x)];
      for (int k = 0; k < 4; ++k) {
        int sum = 0;
        for (int j = 0; j < 4; ++j)
          sum += g.at(std::clamp(first + j, 0, g.columns - 1), cy)[k] * wx[static_cast<std::size_t>(j)];
        out[k] = static_cast<std::int16_t>(sum);
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    const int top = down.first[static_cast<std::size_t>(y)];
    std::int16_t wy[4];
    for (int j = 0; j < 4; ++j)
      wy[j] = static_cast<std::int16_t>(down.weights[static_cast<std::size_t>(y)][static_cast<std::size_t>(j)]);
    const std::int16_t* r[4];
    for (int j = 0; j < 4; ++j) r[j] = &wide[static_cast<std::size_t>(std::clamp(top + j, 0, g.rows - 1)) * rowValues];
    std::uint8_t* p = image.at(g.area.x0, g.area.y0 + y);
    constexpr int round = splineOne * splineOne / 2, shift = 14;
    for (std::size_t i = 0; i < rowValues; ++i)
      p[i] = static_cast<std::uint8_t>(
          (r[0][i] * wy[0] + r[1][i] * wy[1] + r[2][i] * wy[2] + r[3][i] * wy[3] + round) >> shift);
  }
}

}  // namespace scrollcap
