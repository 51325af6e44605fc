/*
 * Burns the marks of an annotated picture into a copy and leaves the input untouched. exportMarked
 * first redacts the whole copy, then sends it through one Direct2D surface band by band: rows go
 * in, marks are drawn over them, and the result returns to the same rows. Redaction has to come
 * first, or it would smear the marks drawn on top.
 */
#include "win/markup_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/image/redact.h"
#include "ui/markup_paint.h"
#include "win/d2d_renderer.h"

namespace scrollcap::win {
namespace {

// The pixels a mosaic or blur mark covers, every pixel its box touches, in the
// coordinates of a picture whose top left pixel is at `corner`.
Rect coveredPixels(const annotate::mark& m, Point corner) {
  const annotate::box b = annotate::bounds(m);
  // Rounds outward to a half-open rectangle: x from 2.3 to 5.1 with the corner at 10 gives 12 to
  // 16, which is columns 12 to 15.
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

Result<RgbaImage> exportMarked(const RgbaImage& picture, const annotate::markup& marks, DirectWriteText& text) {
  RgbaImage out = picture.clone();
  const Rect all = out.bounds();
  redactMarks(out, marks.marks());
  auto made = Direct2DRenderer::create(text);
  if (!made) return failed(made);
  Direct2DRenderer& renderer = **made;
  // The surface is made once at the largest band: 5000 rows go through as 2048, 2048 and 904.
  const int bandRows = std::min(exportBandRows, all.height());
  if (!renderer.prepare({all.width(), bandRows}, 96)) return fail("无法准备标注的绘制");
  const std::size_t rowBytes = static_cast<std::size_t>(all.width()) * 4;
  for (int y0 = all.y0; y0 < all.y1; y0 += bandRows) {
    const int rows = std::min(bandRows, all.y1 - y0);
    // The band into the surface as blue, green, red; back as red, green, blue, opaque.
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* from = out.row(y0 + y);
      std::uint8_t* to = renderer.pixels() + static_cast<std::size_t>(y) * rowBytes;
      for (std::size_t i = 0; i < rowBytes; i += 4)
        to[i] = from[i + 2], to[i + 1] = from[i + 1], to[i + 2] = from[i], to[i + 3] = 255;
    }
    // Each band draws the full list, shifted up by the rows already done: in the band starting
    // 2048 rows down, a mark at row 2100 lands on row 52.
    const std::vector<ui::DrawCommand> commands = ui::paintMarks(marks, 1, {0, static_cast<float>(all.y0 - y0)}, text);
    if (!renderer.drawOver(commands)) return fail("无法绘制标注");
    // The surface's memory is read directly below, so queued GDI work has to finish first.
    GdiFlush();
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* from = renderer.pixels() + static_cast<std::size_t>(y) * rowBytes;
      std::uint8_t* to = out.row(y0 + y);
      for (std::size_t i = 0; i < rowBytes; i += 4)
        to[i] = from[i + 2], to[i + 1] = from[i + 1], to[i + 2] = from[i], to[i + 3] = 255;
    }
  }
  return out;
}

}  // namespace scrollcap::win
