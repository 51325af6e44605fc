#pragma once
// The picture as it goes out of the editor: mosaic and blur in its own pixels, then every
// other mark drawn over it by the renderer the editor draws the screen with, one picture
// pixel a pixel, straight into the picture (a long screenshot needs no second copy).
#include <vector>

#include "core/annotate/markup.h"
#include "core/image/image.h"
#include "ui/raster.h"
#include "ui/text.h"

namespace scrollcap::ui {

// The cell of a mosaic or blur mark, in picture pixels: its width, at least 2.
int redactionCell(const annotate::mark& m);

// Mosaic and blur of `marks` in `picture`'s own pixels (marks in picture pixels counted from
// its top left pixel); the other marks are left to the renderer.
void redactMarks(RgbaImage& picture, const std::vector<annotate::mark>& marks);

RgbaImage exportMarked(const RgbaImage& picture, const annotate::markup& marks, TextMeasurer& measurer,
                       TextMasks& text);

}  // namespace scrollcap::ui
