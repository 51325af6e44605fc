/*
 * Answers where marks lie, which one a point touches and how a drag changes them, and keeps the
 * editable list with its history. The free functions change nothing they are given: they return
 * fresh values, which the class takes in through add and replace. Those two and remove save the
 * whole list before touching it, and undo and redo pass whole lists between two stacks. Handle
 * numbers name the same edges in handlePoint, resized and resizedRect, so the three must change
 * together.
 */
#include "core/annotate/markup.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scrollcap::annotate {
namespace {

bool boxed(tool kind) {
  return kind == tool::rectangle || kind == tool::ellipse || kind == tool::mosaic || kind == tool::blur;
}
bool twoEnded(tool kind) { return kind == tool::line || kind == tool::arrow; }
bool path(tool kind) { return kind == tool::pen || kind == tool::marker; }

box around(const std::vector<point>& points) {
  if (points.empty()) return {};
  box b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const point& p : points) {
    b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

box grown(box b, double by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

// The box the handles of a mark stand on.
box frame(const mark& m) {
  // The single anchor alone would give a box without size, so the measured text size supplies the
  // far corner.
  if (m.kind == tool::text && !m.points.empty())
    return {m.points[0].x, m.points[0].y, m.points[0].x + m.textWidth, m.points[0].y + m.textHeight};
  if (m.kind == tool::number && !m.points.empty()) return grown(around(m.points), numberRadius(m.width));
  return around(m.points);
}

double segmentDistance(point p, point a, point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  // t is how far along the segment the nearest point lies, clamped so that points past an end
  // measure to that end: from (0,0) to (10,0), the point (13,4) gives 1.3, held at 1, and distance
  // 5. Equal ends would divide by zero, so they count as one point.
  const double t = length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double pathDistance(point p, const std::vector<point>& points) {
  if (points.empty()) return INFINITY;
  // Starting from the first point lets a path of one point still be hit.
  double best = std::hypot(p.x - points[0].x, p.y - points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) best = std::min(best, segmentDistance(p, points[i - 1], points[i]));
  return best;
}

// The arrow's head reaches this far beyond its line on each side.
double arrowHead(double width) { return std::max(10.0, width * 3); }

}  // namespace

double numberRadius(double width) { return std::max(10.0, width * 2.5 + 6); }

box bounds(const mark& m) {
  // These frames are already complete: a number's includes its radius, and the width of a mosaic
  // or blur is a cell size, not a stroke to add outside.
  if (m.kind == tool::text || m.kind == tool::number || m.kind == tool::mosaic || m.kind == tool::blur) return frame(m);
  const double reach = m.kind == tool::arrow ? std::max(m.width / 2, arrowHead(m.width)) : m.width / 2;
  return grown(around(m.points), reach);
}

bool hits(const mark& m, point p, double tolerance) {
  if (m.points.empty()) return false;
  const double reach = tolerance + m.width / 2;
  switch (m.kind) {
    case tool::rectangle: {
      const box b = around(m.points);
      // Only the outline counts, so the inside is cut out: a box from 0 to 100 with width 4 and
      // tolerance 3 has reach 5 and a hole from 5 to 95. A box no wider or higher than twice the
      // reach has no hole and is hit all over.
      const box inner{b.x0 + reach, b.y0 + reach, b.x1 - reach, b.y1 - reach};
      return grown(b, reach).contains(p) && !(inner.x0 < inner.x1 && inner.y0 < inner.y1 && inner.contains(p));
    }
    case tool::ellipse: {
      const box b = around(m.points);
      const double a = b.width() / 2, r = b.height() / 2, cx = b.x0 + a, cy = b.y0 + r;
      // A nearly flat ellipse would divide by a radius close to zero, so it is tested as a segment
      // between its corners.
      if (a < 1 || r < 1) return segmentDistance(p, {b.x0, b.y0}, {b.x1, b.y1}) <= reach;
      // The radial distance, scaled back to pixels along the nearer axis: close enough for
      // a stroke a few pixels wide.
      const double radial = std::hypot((p.x - cx) / a, (p.y - cy) / r);
      // With radii 50 and 20, a point 22 above the centre has radial 1.1, which makes 0.1 * 20 = 2
      // pixels off the curve.
      return std::abs(radial - 1) * std::min(a, r) <= reach;
    }
    case tool::arrow:
    case tool::line:
    case tool::pen:
    case tool::marker: return pathDistance(p, m.points) <= reach;
    case tool::number: return std::hypot(p.x - m.points[0].x, p.y - m.points[0].y) <= numberRadius(m.width) + tolerance;
    case tool::text:
    case tool::mosaic:
    case tool::blur: return grown(frame(m), tolerance).contains(p);
  }
  return false;
}

mark moved(const mark& m, double dx, double dy) {
  mark out = m;
  for (point& p : out.points) p.x += dx, p.y += dy;
  return out;
}

int handleCount(const mark& m) {
  if (twoEnded(m.kind)) return 2;
  if (boxed(m.kind) || path(m.kind)) return 8;
  return 0;  // a text and a number change their size by the wheel, not by handles
}

point handlePoint(const mark& m, int handle) {
  // at() throws for a handle without a point, while the box handles below wrap round through the
  // mask.
  if (twoEnded(m.kind)) return m.points.at(static_cast<std::size_t>(handle));
  const box b = frame(m);
  const double mx = (b.x0 + b.x1) / 2, my = (b.y0 + b.y1) / 2;
  const point corners[8] = {{b.x0, b.y0}, {mx, b.y0}, {b.x1, b.y0}, {b.x1, my},
                            {b.x1, b.y1}, {mx, b.y1}, {b.x0, b.y1}, {b.x0, my}};
  return corners[handle & 7];
}

mark resized(const mark& m, int handle, point to) {
  mark out = m;
  if (twoEnded(m.kind)) {
    out.points.at(static_cast<std::size_t>(handle)) = to;
    return out;
  }
  if (handleCount(m) == 0) return out;
  // The old box stays untouched because every point's relative place is measured against it.
  const box from = frame(m);
  box b = from;
  // A corner handle matches one horizontal and one vertical test, a side handle just one.
  if (handle == 0 || handle == 6 || handle == 7) b.x0 = to.x;
  if (handle == 2 || handle == 3 || handle == 4) b.x1 = to.x;
  if (handle == 0 || handle == 1 || handle == 2) b.y0 = to.y;
  if (handle == 4 || handle == 5 || handle == 6) b.y1 = to.y;
  // Each point keeps its place relative to the box, mirrored when the box turned over.
  for (point& p : out.points) {
    // With x from 0 to 100, a point at 25 has u = 0.25; dragging the right edge to -100 makes the
    // new width -100 and puts the point at -25. A box without width has no ratio, so its points go
    // to the left edge.
    const double u = from.width() > 0 ? (p.x - from.x0) / from.width() : 0;
    const double v = from.height() > 0 ? (p.y - from.y0) / from.height() : 0;
    p = {b.x0 + u * b.width(), b.y0 + v * b.height()};
  }
  return out;
}

point constrained(tool kind, point from, point to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  if (boxed(kind)) {
    // The longer side wins and copysign keeps the direction of the drag: (30,-50) becomes
    // (50,-50).
    const double side = std::max(std::abs(dx), std::abs(dy));
    return {from.x + std::copysign(side, dx), from.y + std::copysign(side, dy)};
  }
  if (twoEnded(kind)) {
    const double step = std::numbers::pi / 4;
    // The angle snaps to the nearest eighth of a turn and the length is kept: an offset of
    // (100,80) is about 38.7°, snaps to 45° and ends at (91,91) after rounding to whole pixels.
    const double angle = std::round(std::atan2(dy, dx) / step) * step, length = std::hypot(dx, dy);
    return {from.x + std::round(length * std::cos(angle)), from.y + std::round(length * std::sin(angle))};
  }
  return to;
}

Rect resizedRect(Rect r, int handle, Point to, Rect limit) {
  to.x = std::clamp(to.x, limit.x0, limit.x1), to.y = std::clamp(to.y, limit.y0, limit.y1);
  if (handle == 0 || handle == 6 || handle == 7) r.x0 = to.x;
  if (handle == 2 || handle == 3 || handle == 4) r.x1 = to.x;
  if (handle == 0 || handle == 1 || handle == 2) r.y0 = to.y;
  if (handle == 4 || handle == 5 || handle == 6) r.y1 = to.y;
  r = r.canonical();
  // Never thinner than a pixel: the edge that was dragged gives way.
  if (r.x1 == r.x0) r.x1 < limit.x1 ? ++r.x1 : --r.x0;
  if (r.y1 == r.y0) r.y1 < limit.y1 ? ++r.y1 : --r.y0;
  return r;
}

Rect nudged(Rect r, int dx, int dy, bool grow, bool tenfold, Rect limit) {
  if (tenfold) dx *= 10, dy *= 10;
  if (grow) {
    r.x1 = std::clamp(r.x1 + dx, r.x0 + 1, limit.x1);
    r.y1 = std::clamp(r.y1 + dy, r.y0 + 1, limit.y1);
    return r;
  }
  // The step is clamped rather than the edges, so the size survives at the border: 5 to 105 moved
  // by -10 in a limit from 0 stops at 0 to 100. The rectangle must be no larger than the limit, or
  // the clamp's bounds cross.
  dx = std::clamp(dx, limit.x0 - r.x0, limit.x1 - r.x1);
  dy = std::clamp(dy, limit.y0 - r.y0, limit.y1 - r.y1);
  return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

// Counted afresh on each call, so removing or restoring a number renumbers those after it.
int markup::numberOf(std::size_t index) const {
  int n = 0;
  for (std::size_t i = 0; i <= index && i < marks_.size(); ++i)
    if (marks_[i].kind == tool::number) ++n;
  return n;
}

std::optional<std::size_t> markup::hit(point p, double tolerance) const {
  // Later marks lie on top, so the search runs backwards; testing before the decrement keeps the
  // unsigned index from wrapping.
  for (std::size_t i = marks_.size(); i-- > 0;)
    if (hits(marks_[i], p, tolerance)) return i;
  return std::nullopt;
}

void markup::select(std::optional<std::size_t> index) {
  selected_ = index && *index < marks_.size() ? index : std::nullopt;
}

// Must run before the list changes, since it saves the state undo returns to. A new change also
// ends the redo branch.
void markup::step() {
  undo_.push_back(marks_);
  redo_.clear();
}

void markup::add(mark m) {
  step();
  marks_.push_back(std::move(m));
  selected_ = marks_.size() - 1;
}

void markup::replace(std::size_t index, mark m) {
  // An unchanged mark leaves no empty undo step and keeps the redo history.
  if (index >= marks_.size() || marks_[index] == m) return;
  step();
  marks_[index] = std::move(m);
}

void markup::remove(std::size_t index) {
  if (index >= marks_.size()) return;
  step();
  marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(index));
  // Later marks have shifted down by one, so an old index could name another mark.
  selected_.reset();
}

// Undo and redo: the marks go to one history and come back from the other.
bool markup::travel(std::vector<std::vector<mark>>& from, std::vector<std::vector<mark>>& to) {
  if (from.empty()) return false;
  to.push_back(std::move(marks_));
  marks_ = std::move(from.back());
  from.pop_back();
  selected_.reset();
  return true;
}

bool markup::undo() { return travel(undo_, redo_); }

bool markup::redo() { return travel(redo_, undo_); }

}  // namespace scrollcap::annotate
