#pragma once
// Stroked outline icons from SVG text: the subset line icons use (path with M L H V A Q C Z
// in absolute and relative form, line), drawn in the current text colour. Curves and arcs
// are flattened here, so a renderer only strokes polylines.
#include <string_view>
#include <vector>

#include "core/error.h"
#include "ui/geometry.h"

namespace scrollcap::ui {

struct IconStroke {
  std::vector<PointF> points;  // in view-box units
  bool closed = false;
  float width = 1;
};

struct Icon {
  SizeF viewBox{24, 24};
  bool roundCaps = false;
  bool roundJoins = false;
  bool filled = false;       // fill="none" leaves it false
  bool currentColor = true;  // stroke="currentColor"
  std::vector<IconStroke> strokes;
};

Result<Icon> parseSvgIcon(std::string_view svg);

}  // namespace scrollcap::ui
