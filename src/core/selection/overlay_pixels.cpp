/*
 * Paints the overlay by writing colour words straight into a buffer the caller owns, and works out
 * in integers where its boxes go. paintFrame rewrites the whole surface, so whatever lies on top
 * of the frame is drawn after it, and opaqueSamples reads the finished words back, so it comes
 * after the painting. Nothing is kept between calls.
 */
#include "core/selection/overlay_pixels.h"

#include <algorithm>
#include <cstring>

namespace scrollcap {

void fill(const pixelWords& surface, Rect r, std::uint32_t colour) {
  if (r.empty()) return;
  // No clipping happens here: the words are addressed directly, so `r` has to lie inside the
  // surface before the call.
  for (int y = r.y0; y < r.y1; ++y) std::fill_n(&surface.at(r.x0, y), r.width(), colour);
}

int roundedInset(Rect r, int radius, int y) {
  const int rad = std::max(0, std::min({radius, r.width() / 2, r.height() / 2}));
  const int d = std::min(y - r.y0, r.y1 - 1 - y);
  if (d >= rad) return 0;
  // Takes the first column inside the corner's circle. Radius 4 in a large enough rectangle cuts
  // rows 0 to 4 in by 4, 2, 1, 1 and 0.
  for (int i = 0; i < rad; ++i)
    if ((rad - i) * (rad - i) + (rad - d) * (rad - d) <= rad * rad) return i;
  return rad;
}

void fillRounded(const pixelWords& surface, Rect r, int radius, std::uint32_t colour) {
  for (int y = r.y0; y < r.y1; ++y) {
    const int inset = roundedInset(r, radius, y);
    fill(surface, {r.x0 + inset, y, r.x1 - inset, y + 1}, colour);
  }
}

void paintFrame(const pixelWords& surface, const std::vector<std::uint32_t>& dimRow, Rect marked, bool counting) {
  const std::size_t rowBytes = static_cast<std::size_t>(surface.width) * sizeof(std::uint32_t);
  if (counting) {
    fill(surface, surface.bounds(), overlayColour::countdownDim);
  } else {
    for (int y = 0; y < surface.height; ++y) std::memcpy(&surface.at(0, y), dimRow.data(), rowBytes);
  }
  const Rect m = marked.intersect(surface.bounds());
  if (m.empty()) return;
  // The frame colour covers all of `m` and the inside then overwrites its middle, so the order
  // matters. A mark of 4 pixels or less in either direction has no middle and stays solid.
  fill(surface, m, overlayColour::frame);
  if (m.width() > 4 && m.height() > 4)
    fill(surface, {m.x0 + 2, m.y0 + 2, m.x1 - 2, m.y1 - 2},
         counting ? overlayColour::countdownInside : overlayColour::clearInside);
}

hintMetrics hintMetricsAt(unsigned dpi) {
  // Below 96 DPI, 0 included, the base sizes hold; 144 DPI gives 24, 18 and 33.
  const double scale = std::max(1.0, dpi / 96.0);
  return {static_cast<int>(16 * scale), static_cast<int>(12 * scale), static_cast<int>(22 * scale)};
}

hintBubble hintBubbleFor(const hintMetrics& m, Rect work, Rect screen, Point extent) {
  const int width = std::min(extent.x + 2 * m.margin, work.width() - 2 * m.margin);
  if (width <= 0) return {};
  // Subtracting the screen's origin gives surface coordinates: with the screen starting at -1920,
  // a work area at 0 begins at 1920.
  const int left = work.x0 - screen.x0 + (work.width() - width) / 2;
  const int top = work.y0 - screen.y0 + m.top;
  const Rect bubble{left, top, left + width, top + std::max(extent.y, m.fontHeight + 4) + m.margin};
  return {bubble.intersect(Rect{0, 0, screen.width(), screen.height()}), {left + m.margin, top + m.margin / 2}};
}

cardLayout cardLayoutFor(Rect area, unsigned dpi) {
  const int d = dpi ? static_cast<int>(dpi) : 96;
  auto s = [d](int v) { return v * d / 96; };
  const int width = std::min(s(440), area.width()), height = std::min(s(222), area.height());
  const int left = area.x0 + area.width() / 2 - width / 2, top = area.y0 + area.height() / 2 - height / 2;
  const Rect card{left, top, left + width, top + height};
  auto row = [&](int offset, int fontHeight, int weight, std::uint32_t colour) {
    return cardRow{{card.x0 + s(12), card.y0 + s(offset), card.x1 - s(12), card.y1}, s(fontHeight), weight, colour};
  };
  return {card,
          s(17),
          {row(20, 19, 600, 0xCEF6E5), row(48, 78, 700, 0xFFFFFF), row(146, 18, 600, 0xFFFFFF),
           row(188, 13, 400, 0xB9CFC6)}};
}

std::vector<screenSample> opaqueSamples(const pixelWords& surface, Rect marked) {
  std::vector<screenSample> samples;
  const Rect r = marked.intersect(surface.bounds());
  if (r.empty()) return samples;
  const int xs[] = {r.x0, (r.x0 + r.x1) / 2, r.x1 - 1};
  const int ys[] = {r.y0, (r.y0 + r.y1) / 2, r.y1 - 1};
  for (int y : ys)
    for (int x : xs) {
      if (x != r.x0 && x != r.x1 - 1 && y != r.y0 && y != r.y1 - 1) continue;  // the inside is see-through
      const std::uint32_t word = surface.at(x, y);
      // On a side of 1 or 2 pixels the middle coincides with an edge, so the same point can come
      // up twice.
      const bool seen = std::any_of(samples.begin(), samples.end(),
                                    [&](const screenSample& s) { return s.at.x == x && s.at.y == y; });
      if (word >> 24 == 0xFF && !seen) samples.push_back({{x, y}, word & 0xFFFFFF});
    }
  return samples;
}

}  // namespace scrollcap
