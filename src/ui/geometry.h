/*
 * Float points, sizes and rectangles, compared member by member, with a hit test and two
 * operations whose results have no negative size.
 */
#pragma once
// Logical-unit geometry of the toolkit: floats, y down.
#include <algorithm>

namespace scrollcap::ui {

struct PointF {
  float x = 0, y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct SizeF {
  float width = 0, height = 0;
  friend bool operator==(const SizeF&, const SizeF&) = default;
};

struct RectF {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
  float right() const { return x + width; }
  float bottom() const { return y + height; }
  // The right and bottom edges lie outside, so a point on the edge two neighbours share is in only
  // one of them.
  bool contains(PointF p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
  RectF inset(float dx, float dy) const {
    return {x + dx, y + dy, std::max(0.f, width - 2 * dx), std::max(0.f, height - 2 * dy)};
  }
  // Rectangles that lie apart in a direction get the size 0 in it.
  RectF intersect(const RectF& o) const {
    const float l = std::max(x, o.x), t = std::max(y, o.y);
    const float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.f, r - l), std::max(0.f, b - t)};
  }
};

}  // namespace scrollcap::ui
