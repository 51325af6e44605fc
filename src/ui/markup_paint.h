#pragma once
// The marks of a picture as draw commands, so that the editor on the screen and the picture
// that goes out are drawn by the same renderer. Mosaic and blur are not drawn: they change
// the picture's own pixels, before any mark is drawn over it.
#include <vector>

#include "core/annotate/markup.h"
#include "ui/draw.h"
#include "ui/text.h"

namespace scrollcap::ui {

// The font of a text mark and of a number's digits.
inline constexpr const char* markFontFamily = "Microsoft YaHei UI";
// How see-through the marker's stroke is.
inline constexpr std::uint8_t markerAlpha = 0x66;

// Picture pixel (x, y) lands at origin + scale · (x, y); stroke widths and text sizes
// scale with it.
std::vector<DrawCommand> paintMarks(const annotate::markup& marks, float scale, PointF origin, TextMeasurer& measurer);

// The commands of one mark, the number it shows when it is a numbered circle.
void paintMark(const annotate::mark& m, int number, float scale, PointF origin, TextMeasurer& measurer,
               std::vector<DrawCommand>& out);

}  // namespace scrollcap::ui
