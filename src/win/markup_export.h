#pragma once
// The picture as it goes out of the editor: mosaic and blur in its own pixels, then every
// other mark drawn over it by the renderer the editor draws with on the screen, one picture
// pixel a pixel. Drawn in bands, so a long screenshot needs no surface of its own size.
#include <vector>

#include "core/annotate/markup.h"
#include "core/error.h"
#include "core/image/image.h"
#include "win/text_measure.h"

namespace scrollcap::win {

// The rows drawn at a time.
inline constexpr int exportBandRows = 2048;

// The cell of a mosaic or blur mark, in picture pixels: its width, at least 2.
int redactionCell(const annotate::mark& m);

// Mosaic and blur of `marks` in `picture`'s own pixels (marks in picture pixels counted from
// its top left pixel); the other marks are left to the renderer.
void redactMarks(RgbaImage& picture, const std::vector<annotate::mark>& marks);

[[nodiscard]] Result<RgbaImage> exportMarked(const RgbaImage& picture, const annotate::markup& marks,
                                             DirectWriteText& text);

}  // namespace scrollcap::win
