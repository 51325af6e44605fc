/*
 * Makes the outgoing picture on a clone, leaving the caller's as it was. Mosaic and blur come
 * first because they rewrite pixels: run after the drawing, they would also smear the marks that
 * cross them. The remaining marks are then rasterized into the clone's own rows.
 */
#include "ui/markup_export.h"

#include <algorithm>
#include <cmath>

#include "core/image/redact.h"
#include "ui/markup_paint.h"

namespace scrollcap::ui {
namespace {

// The pixels a mosaic or blur mark covers, every pixel its box touches, in the
// coordinates of a picture whose top left pixel is at `corner`.
Rect coveredPixels(const annotate::mark& m, Point corner) {
  const annotate::box b = annotate::bounds(m);
  // Rounding outward: an edge from 10.2 to 20.7 covers the pixels from 10 up to 21, so no partly
  // covered pixel stays readable.
  return Rect{static_cast<int>(std::floor(b.x0)) + corner.x, static_cast<int>(std::floor(b.y0)) + corner.y,
              static_cast<int>(std::ceil(b.x1)) + corner.x, static_cast<int>(std::ceil(b.y1)) + corner.y};
}

}  // namespace

int redactionCell(const annotate::mark& m) { return std::max(2, static_cast<int>(std::lround(m.width))); }

void redactMarks(RgbaImage& picture, const std::vector<annotate::mark>& marks) {
  const Point corner{picture.bounds().x0, picture.bounds().y0};
  for (const annotate::mark& m : marks) {
    if (m.kind == annotate::tool::mosaic) pixelate(picture, coveredPixels(m, corner), redactionCell(m));
    if (m.kind == annotate::tool::blur) blurAway(picture, coveredPixels(m, corner), redactionCell(m));
  }
}

RgbaImage exportMarked(const RgbaImage& picture, const annotate::markup& marks, TextMeasurer& measurer,
                       TextMasks& text) {
  RgbaImage out = picture.clone();
  const Rect all = out.bounds();
  redactMarks(out, marks.marks());
  // An empty picture has no first row to hand to the rasterizer.
  if (all.empty()) return out;
  rasterize({.pixels = out.row(all.y0), .width = all.width(), .height = all.height(), .stride = out.stride(),
             .bgr = false},
            paintMarks(marks, 1, {0, 0}, measurer), text);
  return out;
}

}  // namespace scrollcap::ui
