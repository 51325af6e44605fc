#pragma once
// Covering part of a picture so that what was there cannot be read back. Both ways keep
// only one average colour for each cell of the area and throw every other value away, so
// no detail smaller than a cell survives, however the result is sharpened or processed
// afterwards: a mosaic shows the cells as they are, a blur draws a smooth surface through
// them.
#include "core/image/image.h"

namespace scrollcap {

// Uniform cells of `cell` pixels, counted from the area's top-left corner; cells cut by
// the area's edge average only what lies inside it. Outside `area` nothing changes.
void pixelate(const RgbaImage& image, Rect area, int cell);

// The cell averages drawn as a smooth surface: a cubic B-spline through them, each pixel
// mixed from the four nearest cells across and the four nearest down. Reads and writes
// only inside `area`.
void blurAway(const RgbaImage& image, Rect area, int cell);

}  // namespace scrollcap
