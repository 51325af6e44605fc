#pragma once
// The marks a user draws on a picture before it goes out, kept as shapes so that each stays
// editable (selected, moved, resized, recoloured, removed) until then, with unlimited undo
// and redo, one step for each thing the user did. Coordinates are the picture's pixels,
// counted from its top left pixel.
// The same model serves the editor on the selection and the one on a long screenshot;
// drawing it belongs to the renderer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/geometry.h"

namespace scrollcap::annotate {

enum class tool {
  rectangle,
  ellipse,
  arrow,
  line,
  pen,
  marker,  // a translucent highlighter stroke
  text,
  number,  // a numbered circle: 1, 2, 3… in the order they stand
  mosaic,
  blur,
};

struct point {
  double x = 0, y = 0;
  friend bool operator==(const point&, const point&) = default;
};

struct box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  bool contains(point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  friend bool operator==(const box&, const box&) = default;
};

struct mark {
  tool kind = tool::rectangle;
  // Two points for the shapes, the line, the arrow (from, to), mosaic and blur (corners as
  // dragged); the path for the pen and the marker; one anchor for text (its top left) and a
  // number (its centre).
  std::vector<point> points;
  std::uint32_t colour = 0xE53935;  // 0xRRGGBB
  // The stroke's width in picture pixels (a number's radius follows it); for a mosaic or a
  // blur, the size of its cells.
  double width = 4;
  std::string text;
  double textSize = 24;  // in picture pixels
  // Where the renderer measured the text to lie, relative to the anchor: set by the editor
  // after each change of the text, so hit testing needs no fonts.
  double textWidth = 0, textHeight = 0;
  friend bool operator==(const mark&, const mark&) = default;
};

// Where a mark lies, its stroke included.
box bounds(const mark& m);
// The radius of a numbered circle of stroke width `width`.
double numberRadius(double width);
// True when `p` is on the mark: within `tolerance` of a stroke, inside a number, a text or a
// mosaic or blur area.
bool hits(const mark& m, point p, double tolerance);
mark moved(const mark& m, double dx, double dy);

// Handles: for the two-point marks of a line and an arrow, 0 and 1 are its ends; for every
// other mark the eight handles of its box, clockwise from the top left corner (0 top left,
// 1 top, 2 top right, 3 right, 4 bottom right, 5 bottom, 6 bottom left, 7 left).
int handleCount(const mark& m);
point handlePoint(const mark& m, int handle);
// The mark with `handle` dragged to `to`; a box turned inside out stays a box.
mark resized(const mark& m, int handle, point to);
// The end of a drag from `from` held by Shift: squares and circles for the boxed shapes,
// lines and arrows at a multiple of 45°.
point constrained(tool kind, point from, point to);

// The eight handles of a rectangle, as for a mark; `to` moves the handle's edges, and the
// rectangle is kept inside `limit` and at least one pixel wide and high.
Rect resizedRect(Rect r, int handle, Point to, Rect limit);
// A selection moved by the arrow keys: by 1 pixel, or 10 with Ctrl; with Shift the right
// or bottom edge moves instead (grows or shrinks). Kept inside `limit`.
Rect nudged(Rect r, int dx, int dy, bool grow, bool tenfold, Rect limit);

class markup {
 public:
  const std::vector<mark>& marks() const { return marks_; }
  bool empty() const { return marks_.empty(); }
  // The number a numbered circle shows: its place among the numbers, from 1.
  int numberOf(std::size_t index) const;
  // The topmost mark under `p`.
  std::optional<std::size_t> hit(point p, double tolerance) const;
  std::optional<std::size_t> selected() const { return selected_; }
  void select(std::optional<std::size_t> index);

  // One step each.
  void add(mark m);  // selects it
  void replace(std::size_t index, mark m);
  void remove(std::size_t index);
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  bool undo();
  bool redo();

 private:
  void step();
  bool travel(std::vector<std::vector<mark>>& from, std::vector<std::vector<mark>>& to);

  std::vector<mark> marks_;
  std::vector<std::vector<mark>> undo_, redo_;
  std::optional<std::size_t> selected_;
};

}  // namespace scrollcap::annotate
