/*
 * Translates marks into draw commands without drawing anything itself. paintMarks goes through the
 * marks in order and paintMark appends the commands of each to one shared list, so the list keeps
 * the order of the marks. Positions are scaled and shifted by the origin, and stroke widths, text
 * sizes and radii are scaled alike, so a mark keeps its proportions at another scale.
 */
#include "ui/markup_paint.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace scrollcap::ui {
namespace {

// Unpacks red, green and blue from the high byte down; each cast keeps the low eight bits.
// 0xFF8000 gives 255, 128, 0.
Color markColour(std::uint32_t rgb, std::uint8_t alpha = 255) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
          alpha};
}

}  // namespace

// With scale 2 and origin (5, 5) the point (10, 20) lands on (25, 45). `number` is read only for
// number marks.
void paintMark(const annotate::mark& m, int number, float scale, PointF origin, TextMeasurer& measurer,
               std::vector<DrawCommand>& out) {
  using annotate::tool;
  using T = DrawCommand::Type;
  // The cases below take the first and last point, which an empty list does not have.
  if (m.points.empty()) return;
  const auto at = [&](annotate::point p) {
    return PointF{origin.x + static_cast<float>(p.x) * scale, origin.y + static_cast<float>(p.y) * scale};
  };
  const float width = static_cast<float>(m.width) * scale;
  const Color colour = markColour(m.colour);
  // The two points may be any opposite corners, so a drag up or to the left gives the same box.
  const auto boxOf = [&] {
    const PointF a = at(m.points.front()), b = at(m.points.back());
    return RectF{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  };
  switch (m.kind) {
    case tool::rectangle: {
      // The stroke lies inside the dragged box, so the box is what the user sees covered.
      const RectF r = boxOf().inset(width / 2, width / 2);
      out.push_back({.type = T::path,
                     .color = colour,
                     .strokeWidth = width,
                     .points = {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}},
                     .closed = true});
      break;
    }
    case tool::ellipse:
      // The same inset as for a rectangle: with a stroke of 6, a box 100 wide becomes 94 wide and
      // starts 3 further in.
      out.push_back({.type = T::strokeEllipse,
                     .rect = boxOf().inset(width / 2, width / 2),
                     .color = colour,
                     .strokeWidth = width});
      break;
    case tool::line:
    case tool::arrow: {
      PointF from = at(m.points.front()), to = at(m.points.back());
      if (m.kind == tool::arrow) {
        const float dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
        // Two equal points have no direction, and dividing by their distance would give no number;
        // only the line is added then.
        if (length > 0) {
          // A head three strokes wide and four long, the line ending inside it.
          const float head = std::max(10.f * scale, width * 3), ux = dx / length, uy = dy / length;
          // At scale 1 a stroke of 5 gives head 15 and along 20, with the back corners 15 to each
          // side of the shaft. On a shorter arrow the head ends at its start.
          const float along = std::min(head * 4 / 3, length);
          const PointF base{to.x - ux * along, to.y - uy * along};
          out.push_back(
              {.type = T::fillPolygon,
               .color = colour,
               .points = {to, {base.x - uy * head, base.y + ux * head}, {base.x + uy * head, base.y - ux * head}},
               .closed = true});
          // Halfway into the head, the thick end of the line neither shows beyond the tip nor
          // leaves a gap behind the head.
          to = {to.x - ux * along / 2, to.y - uy * along / 2};
        }
      }
      out.push_back({.type = T::path, .color = colour, .strokeWidth = width, .points = {from, to}});
      break;
    }
    case tool::pen:
    case tool::marker: {
      DrawCommand c{.type = T::path,
                    .color = m.kind == tool::marker ? colour.withAlpha(markerAlpha) : colour,
                    .strokeWidth = width};
      for (const annotate::point& p : m.points) c.points.push_back(at(p));
      if (c.points.size() == 1) c.points.push_back(c.points.front());  // a dot
      out.push_back(std::move(c));
      break;
    }
    case tool::text: {
      const Font font{markFontFamily, static_cast<float>(m.textSize) * scale, 400};
      const PointF p = at(m.points.front());
      const float line = measurer.lineHeight(font);
      float y = p.y;
      std::size_t start = 0;
      // One command for each line. An empty line still moves y down, so blank lines keep their
      // height.
      for (;;) {
        const std::size_t end = m.text.find('\n', start);
        const std::string part = m.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out.push_back({.type = T::text,
                       .rect = {p.x, y, measurer.width(part, font), line},
                       .color = colour,
                       .text = part,
                       .font = font});
        if (end == std::string::npos) break;
        start = end + 1;
        y += line;
      }
      break;
    }
    case tool::number: {
      const float radius = static_cast<float>(annotate::numberRadius(m.width)) * scale;
      const PointF c = at(m.points.front());
      // The disc goes into the list before its digits, so that they lie on top of it.
      out.push_back(
          {.type = T::fillEllipse, .rect = {c.x - radius, c.y - radius, 2 * radius, 2 * radius}, .color = colour});
      // Tied to the radius, so the digits grow with the disc: a radius of 10 gives a size of 12.
      const Font font{markFontFamily, radius * 1.2f, 700};
      const std::string digits = std::to_string(number);
      const float w = measurer.width(digits, font), h = measurer.lineHeight(font);
      // Measured first, then moved back by half the width and height, which centres one digit or
      // several on the point.
      out.push_back({.type = T::text,
                     .rect = {c.x - w / 2, c.y - h / 2, w, h},
                     .color = {255, 255, 255, 255},
                     .text = digits,
                     .font = font});
      break;
    }
    // No command is added; redactMarks handles these kinds on export.
    case tool::mosaic:
    case tool::blur: break;  // in the pixels
  }
}

std::vector<DrawCommand> paintMarks(const annotate::markup& marks, float scale, PointF origin, TextMeasurer& measurer) {
  std::vector<DrawCommand> out;
  for (std::size_t i = 0; i < marks.marks().size(); ++i)
    paintMark(marks.marks()[i], marks.numberOf(i), scale, origin, measurer, out);
  return out;
}

}  // namespace scrollcap::ui
