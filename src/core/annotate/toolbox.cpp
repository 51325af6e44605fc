#include "core/annotate/toolbox.h"

#include <algorithm>

namespace scrollcap::annotate {
namespace {

// Mosaic and blur cells at 96 DPI for each width step: large enough that text under them
// cannot be read at any of them.
constexpr std::array<double, 3> mosaicCells{8, 12, 18};
constexpr std::array<double, 3> blurCells{10, 16, 24};

}  // namespace

const toolInfo* toolForKey(char key) {
  const char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
  for (const toolInfo& t : tools)
    if (t.key == upper) return &t;
  return nullptr;
}

double toolbox::width() const {
  const double scale = dpi_ / 96.0;
  const auto step = static_cast<std::size_t>(std::clamp(widthStep, 0, 2));
  switch (current) {
    case tool::marker: return strokeWidths[step] * 4 * scale;
    case tool::mosaic: return mosaicCells[step] * scale;
    case tool::blur: return blurCells[step] * scale;
    default: return strokeWidths[step] * scale;
  }
}

double toolbox::textSize() const {
  return textSizes[static_cast<std::size_t>(std::clamp(textStep, 0, 2))] * dpi_ / 96.0;
}

bool toolbox::wheel(int notches) {
  int& step = current == tool::text ? textStep : widthStep;
  const int before = step;
  step = std::clamp(step + notches, 0, 2);
  return step != before;
}

mark toolbox::begin(point at) const {
  mark m;
  m.kind = current;
  m.colour = markColours[static_cast<std::size_t>(std::clamp(colour, 0, 7))];
  m.width = width();
  m.textSize = textSize();
  // A path grows from its first point; a box, a line and an arrow drag their second.
  const bool onePoint =
      current == tool::text || current == tool::number || current == tool::pen || current == tool::marker;
  m.points = onePoint ? std::vector<point>{at} : std::vector<point>{at, at};
  return m;
}

}  // namespace scrollcap::annotate
