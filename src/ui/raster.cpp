#include "ui/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace scrollcap::ui {
namespace {

struct Area {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  Area intersect(const Area& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

// The pixels whose centres a rectangle holds, as an axis-aligned clip takes them.
Area pixelsOf(const RectF& r) {
  return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
          static_cast<int>(std::lround(r.right())), static_cast<int>(std::lround(r.bottom()))};
}

// Signed covered area accumulated per pixel for closed outlines. Along a row the running
// sum of the cells is the winding number weighted by coverage, so a pixel's coverage is
// its magnitude, at most one: outlines drawn the same way round make their union, one
// drawn the other way round cuts a hole.
class Accumulator {
 public:
  // Outlines are clipped to `area`, in the target's pixels.
  void start(Area area) {
    area_ = area;
    width_ = area.x1 - area.x0;
    height_ = area.y1 - area.y0;
    const std::size_t rows = static_cast<std::size_t>(height_);
    stride_ = static_cast<std::size_t>(width_ + 2);
    words_ = (stride_ + blockCells * 64 - 1) / (blockCells * 64);
    // Cells and blocks are kept at zero between uses.
    if (cells_.size() < stride_ * rows) cells_.resize(stride_ * rows, 0.f);
    if (touched_.size() < words_ * rows) touched_.resize(words_ * rows, 0);
    first_.assign(rows, width_ + 2);
    last_.assign(rows, -1);
  }

  void polygon(std::span<const PointF> points) {
    for (std::size_t i = 0; i < points.size(); ++i) edge(points[i], points[(i + 1) % points.size()]);
  }

  // Hands out the weights, coverage times `alpha` (out of 255): pixels(x, y, n) gives where
  // to write those of pixels x to x + n - 1 of row y, where edges pass; run(x0, x1, y, w)
  // takes a run of pixels of one weight where none does (inside a shape or between its
  // parts). The cells are left at zero for the next outline.
  template <class Pixels, class Run>
  void sweep(float alpha, Pixels&& pixels, Run&& run) {
    for (int y = 0; y < height_; ++y) {
      int& a = first_[static_cast<std::size_t>(y)];
      int& b = last_[static_cast<std::size_t>(y)];
      if (b < 0) continue;
      float* row = cells_.data() + static_cast<std::size_t>(y) * stride_;
      std::uint64_t* blocks = touched_.data() + static_cast<std::size_t>(y) * words_;
      float sum = 0;
      for (int x = a; x <= b && x < width_;) {
        const int block = x / blockCells, end = std::min({b + 1, (block + 1) * blockCells, width_});
        if ((blocks[block / 64] >> (block % 64) & 1) == 0) {
          const auto w = static_cast<std::uint8_t>(std::min(1.f, std::abs(sum)) * alpha + 0.5f);
          if (w > 0) run(area_.x0 + x, area_.x0 + end, area_.y0 + y, w);
          x = end;
          continue;
        }
        std::uint8_t* out = pixels(area_.x0 + x, area_.y0 + y, end - x);
        for (; x < end; ++x) {
          sum += row[x];
          row[x] = 0;
          *out++ = static_cast<std::uint8_t>(std::min(1.f, std::abs(sum)) * alpha + 0.5f);
        }
      }
      // Edges beyond the right side leave cells there that were not read.
      if (b >= width_) std::fill(row + width_, row + b + 1, 0.f);
      std::fill(blocks + a / blockCells / 64, blocks + b / blockCells / 64 + 1, 0);
      a = width_ + 2, b = -1;
    }
  }

 private:
  // Splits the edge where it leaves the area at the left or right: a part beyond the left
  // side becomes an edge along it (it still winds every pixel to its right), a part beyond
  // the right side covers nothing.
  void edge(PointF a, PointF b) {
    a.x -= static_cast<float>(area_.x0), a.y -= static_cast<float>(area_.y0);
    b.x -= static_cast<float>(area_.x0), b.y -= static_cast<float>(area_.y0);
    if (a.y == b.y) return;
    const float w = static_cast<float>(width_);
    float cuts[2];
    int n = 0;
    for (const float side : {0.f, w}) {
      if ((a.x < side) != (b.x < side) && a.x != b.x) {
        const float t = (side - a.x) / (b.x - a.x);
        if (t > 0 && t < 1) cuts[n++] = t;
      }
    }
    if (n == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
    PointF from = a;
    for (int i = 0; i <= n; ++i) {
      const PointF to = i < n ? PointF{a.x + (b.x - a.x) * cuts[i], a.y + (b.y - a.y) * cuts[i]} : b;
      line({std::clamp(from.x, 0.f, w), from.y}, {std::clamp(to.x, 0.f, w), to.y});
      from = to;
    }
  }

  // Cells [l, r] of row y are about to change.
  void touch(int y, int l, int r) {
    int& a = first_[static_cast<std::size_t>(y)];
    int& b = last_[static_cast<std::size_t>(y)];
    a = std::min(a, l), b = std::max(b, r);
    std::uint64_t* blocks = touched_.data() + static_cast<std::size_t>(y) * words_;
    for (int k = l / blockCells; k <= r / blockCells; ++k) blocks[k / 64] |= std::uint64_t{1} << (k % 64);
  }

  // An edge inside the area's columns, clipped here to its rows.
  void line(PointF p0, PointF p1) {
    if (p0.y == p1.y) return;
    float dir = 1;
    if (p0.y > p1.y) std::swap(p0, p1), dir = -1;
    const float h = static_cast<float>(height_), w = static_cast<float>(width_);
    if (p1.y <= 0 || p0.y >= h) return;
    const float dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    float x = p0.x;
    if (p0.y < 0) x -= p0.y * dxdy;
    const int top = std::max(0, static_cast<int>(std::floor(p0.y)));
    const int bottom = std::min(height_, static_cast<int>(std::ceil(p1.y)));
    for (int y = top; y < bottom; ++y) {
      const float dy = std::min(static_cast<float>(y + 1), p1.y) - std::max(static_cast<float>(y), p0.y);
      const float next = std::clamp(x + dxdy * dy, 0.f, w);
      const float d = dy * dir;
      const float lo = std::min(x, next), hi = std::max(x, next);
      const float loFloor = std::floor(lo), hiCeil = std::ceil(hi);
      const int l = static_cast<int>(loFloor), r = static_cast<int>(hiCeil);
      float* cell = cells_.data() + static_cast<std::size_t>(y) * stride_;
      if (r <= l + 1) {
        // Within one pixel: what lies right of the edge's middle is covered.
        touch(y, l, l + 1);
        const float right = 0.5f * (x + next) - loFloor;
        cell[l] += d * (1 - right);
        cell[l + 1] += d * right;
      } else {
        // Across pixels: the covered area grows as a triangle, then steadily, then ends.
        touch(y, l, r);
        const float s = 1 / (hi - lo);
        const float loFrac = lo - loFloor;
        const float a0 = 0.5f * s * (1 - loFrac) * (1 - loFrac);
        const float hiFrac = hi - hiCeil + 1;
        const float am = 0.5f * s * hiFrac * hiFrac;
        cell[l] += d * a0;
        if (r == l + 2) {
          cell[l + 1] += d * (1 - a0 - am);
        } else {
          const float a1 = s * (1.5f - loFrac);
          cell[l + 1] += d * (a1 - a0);
          for (int xi = l + 2; xi < r - 1; ++xi) cell[xi] += d * s;
          const float a2 = a1 + static_cast<float>(r - l - 3) * s;
          cell[r - 1] += d * (1 - a2 - am);
        }
        cell[r] += d * am;
      }
      x = next;
    }
  }

  // Cells are grouped in blocks, a bit for each saying whether an edge touched it: a row's
  // sum holds across a block untouched, so the inside of a shape is a run.
  static constexpr int blockCells = 16;
  Area area_;
  int width_ = 0, height_ = 0;
  std::size_t stride_ = 0, words_ = 0;
  std::vector<float> cells_;
  std::vector<std::uint64_t> touched_;
  std::vector<int> first_, last_;
};

float signedArea(std::span<const PointF> p) {
  float a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const PointF& u = p[i];
    const PointF& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

// Turns the outline so that it winds the positive way (or the negative way for a hole).
void orient(std::vector<PointF>& p, bool hole = false) {
  if ((signedArea(p) < 0) != hole) std::reverse(p.begin(), p.end());
}

// Enough corners that no side strays a tenth of a pixel from the curve.
int sidesFor(float radius) {
  if (radius <= 0.5f) return 8;
  const double step = std::acos(std::max(-1.0, 1.0 - 0.1 / radius));
  return std::clamp(static_cast<int>(std::ceil(2 * std::numbers::pi / step)), 8, 1024);
}

// How much farther out a polygon of n corners is put so that it has the curve's area.
float areaKept(int n) {
  return static_cast<float>(std::sqrt(2 * std::numbers::pi / (n * std::sin(2 * std::numbers::pi / n))));
}

// The corners of circles of radius 1, their area kept, made once for each number of sides
// (a stroke has a round joint at every point).
class UnitCircles {
 public:
  const std::vector<PointF>& sides(int n) {
    if (made_.size() <= static_cast<std::size_t>(n)) made_.resize(static_cast<std::size_t>(n) + 1);
    std::vector<PointF>& corners = made_[static_cast<std::size_t>(n)];
    if (corners.empty()) {
      const float k = areaKept(n);
      for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        corners.push_back({k * static_cast<float>(std::cos(t)), k * static_cast<float>(std::sin(t))});
      }
    }
    return corners;
  }

 private:
  std::vector<std::vector<PointF>> made_;
};

std::vector<PointF> ellipse(UnitCircles& circles, PointF c, float rx, float ry) {
  const std::vector<PointF>& unit = circles.sides(sidesFor(std::max(rx, ry)));
  std::vector<PointF> out;
  out.reserve(unit.size());
  for (const PointF& p : unit) out.push_back({c.x + rx * p.x, c.y + ry * p.y});
  return out;
}

std::vector<PointF> roundedRect(const RectF& r, float radius) {
  radius = std::clamp(radius, 0.f, std::min(r.width, r.height) / 2);
  if (radius <= 0) return {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}};
  const int quarter = std::max(2, sidesFor(radius) / 4);
  const float arc = radius * areaKept(4 * quarter);
  const PointF centres[] = {{r.right() - radius, r.y + radius},
                            {r.right() - radius, r.bottom() - radius},
                            {r.x + radius, r.bottom() - radius},
                            {r.x + radius, r.y + radius}};
  std::vector<PointF> out;
  for (int corner = 0; corner < 4; ++corner) {
    const double from = (corner - 1) * std::numbers::pi / 2;  // the top right corner starts pointing up
    for (int i = 0; i <= quarter; ++i) {
      const double t = from + std::numbers::pi / 2 * i / quarter;
      out.push_back({centres[corner].x + arc * static_cast<float>(std::cos(t)),
                     centres[corner].y + arc * static_cast<float>(std::sin(t))});
    }
  }
  return out;
}

// Pixels [x0, x1) of row y take the colour by the weights from `weights` on, or all by
// `weight` when that is `uniform`.
struct Run {
  int y, x0, x1;
  std::uint32_t weights;
  std::array<std::uint8_t, 3> colour;
  std::uint8_t weight;
};

constexpr std::uint32_t uniform = UINT32_MAX;

}  // namespace

// What a frame needs besides the target, kept for the next one: memory fresh from the
// system costs a fault on every page first written.
struct Rasterizer::Scratch {
  Accumulator cover;
  UnitCircles circles;
  std::vector<Run> runs;
  std::vector<std::uint8_t> weights;
  std::vector<std::uint32_t> order;
};

namespace {

// Shapes become runs of weighted pixels first, in the order drawn; then the runs are blended
// a band of rows at a time, every shape's runs in the band in their order, so that the
// target's rows stay in the cache while they are blended rather than being fetched again
// for each shape that crosses them.
class Painter {
 public:
  Painter(const PixelView& target, TextMasks& text, Rasterizer::Scratch& scratch)
      : target_(target), text_(text), cover_(scratch.cover), circles_(scratch.circles), runs_(scratch.runs),
        weights_(scratch.weights), order_(scratch.order) {
    clips_.push_back({0, 0, target.width, target.height});
    runs_.clear();
    weights_.clear();
  }

  void run(std::span<const DrawCommand> commands) {
    for (const DrawCommand& c : commands) command(c);
    blendAll();
  }

 private:
  using T = DrawCommand::Type;
  static constexpr int bandRows = 16;
  static constexpr std::size_t prefetchAhead = 8;


  void command(const DrawCommand& c) {
    switch (c.type) {
      case T::fillRect:
        if (c.radius <= 0 && aligned(c.rect)) fillAligned(c.rect, c.color);
        else fill({roundedRect(c.rect, c.radius)}, c.color);
        break;
      case T::strokeRect: {
        const float half = c.strokeWidth / 2;
        std::vector<PointF> outer = roundedRect(c.rect.inset(-half, -half), c.radius > 0 ? c.radius + half : 0);
        std::vector<PointF> inner;
        if (c.rect.width > c.strokeWidth && c.rect.height > c.strokeWidth)
          inner = roundedRect(c.rect.inset(half, half), std::max(0.f, c.radius - half));
        fill({std::move(outer), std::move(inner)}, c.color, true);
        break;
      }
      case T::text: drawText(c); break;
      case T::icon: drawIcon(c); break;
      case T::path: stroke(c.points, c.strokeWidth / 2, c.closed, true, c.color); break;
      case T::fillPolygon: fill({c.points}, c.color); break;
      case T::strokeEllipse:
      case T::fillEllipse: {
        const PointF centre{c.rect.x + c.rect.width / 2, c.rect.y + c.rect.height / 2};
        const float rx = c.rect.width / 2, ry = c.rect.height / 2;
        if (c.type == T::fillEllipse) {
          fill({ellipse(circles_, centre, rx, ry)}, c.color);
        } else {
          const float half = c.strokeWidth / 2;
          std::vector<PointF> inner;
          if (rx > half && ry > half) inner = ellipse(circles_, centre, rx - half, ry - half);
          fill({ellipse(circles_, centre, rx + half, ry + half), std::move(inner)}, c.color, true);
        }
        break;
      }
      case T::pushClip: clips_.push_back(clips_.back().intersect(pixelsOf(c.rect))); break;
      case T::popClip:
        if (clips_.size() > 1) clips_.pop_back();
        break;
    }
  }

  static bool aligned(const RectF& r) {
    return r.x == std::round(r.x) && r.y == std::round(r.y) && r.width == std::round(r.width) &&
           r.height == std::round(r.height);
  }

  // The colour's bytes in the target's order.
  std::array<std::uint8_t, 3> bytes(Color c) const {
    return target_.bgr ? std::array<std::uint8_t, 3>{c.b, c.g, c.r} : std::array<std::uint8_t, 3>{c.r, c.g, c.b};
  }

  void uniformRun(int y, int x0, int x1, const std::array<std::uint8_t, 3>& colour, std::uint8_t weight) {
    if (weight > 0 && x0 < x1) runs_.push_back({y, x0, x1, uniform, colour, weight});
  }

  // Where the weights of pixels x to x + n - 1 of row y go, a run of their own or the end
  // of the run they continue.
  std::uint8_t* pixelRun(int y, int x, int n, const std::array<std::uint8_t, 3>& colour) {
    Run* last = runs_.empty() ? nullptr : &runs_.back();
    if (last && last->weights != uniform && last->y == y && last->x1 == x && last->colour == colour) {
      last->x1 += n;
    } else {
      runs_.push_back({y, x, x + n, static_cast<std::uint32_t>(weights_.size()), colour, 0});
    }
    weights_.resize(weights_.size() + static_cast<std::size_t>(n));
    return weights_.data() + weights_.size() - n;
  }

  void fillAligned(const RectF& r, Color colour) {
    const Area a = clips_.back().intersect(pixelsOf(r));
    if (a.empty() || colour.a == 0) return;
    for (int y = a.y0; y < a.y1; ++y) uniformRun(y, a.x0, a.x1, bytes(colour), colour.a);
  }

  // The outlines' area filled: all wound the positive way, or with `holes`, every outline
  // after the first wound the other way.
  void fill(std::vector<std::vector<PointF>> outlines, Color colour, bool holes = false) {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
      if (outlines[i].size() < 3) continue;
      orient(outlines[i], holes && i > 0);
      for (const PointF& p : outlines[i])
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    if (x0 > x1 || colour.a == 0) return;
    const Area area = clips_.back().intersect({static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                                               static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1});
    if (area.empty()) return;
    cover_.start(area);
    for (const std::vector<PointF>& o : outlines)
      if (o.size() >= 3) cover_.polygon(o);
    const auto c = bytes(colour);
    cover_.sweep(
        colour.a, [&](int x, int y, int n) { return pixelRun(y, x, n, c); },
        [&](int from, int to, int y, std::uint8_t weight) { uniformRun(y, from, to, c, weight); });
  }

  // Points joined by lines `half` either side, with round joins and ends when `round`, as
  // one outline so that a see-through stroke is as dark where its parts overlap.
  void stroke(std::span<const PointF> points, float half, bool closed, bool round, Color colour) {
    if (points.empty() || half <= 0) return;
    std::vector<std::vector<PointF>> parts;
    const std::size_t segments = closed && points.size() > 2 ? points.size() : points.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const PointF a = points[i], b = points[(i + 1) % points.size()];
      const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
      if (length <= 0) continue;
      const float nx = -dy / length * half, ny = dx / length * half;
      parts.push_back({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    }
    if (round)
      for (const PointF& p : points) parts.push_back(ellipse(circles_, p, half, half));
    fill(std::move(parts), colour);
  }

  void drawIcon(const DrawCommand& c) {
    if (!c.icon) return;
    const float sx = c.rect.width / c.icon->viewBox.width, sy = c.rect.height / c.icon->viewBox.height;
    for (const IconStroke& s : c.icon->strokes) {
      std::vector<PointF> points;
      for (const PointF& p : s.points) points.push_back({c.rect.x + p.x * sx, c.rect.y + p.y * sy});
      stroke(points, s.width * (sx + sy) / 4, s.closed, c.icon->roundCaps, c.color);
    }
  }

  void drawText(const DrawCommand& c) {
    if (c.text.empty() || c.color.a == 0) return;
    const TextMask* m = text_.mask(c.text, c.font);
    if (!m || m->width <= 0 || m->height <= 0) return;
    const int left = static_cast<int>(std::lround(c.rect.x)) + m->left;
    const int top = static_cast<int>(std::lround(c.rect.y)) + m->top;
    const Area a = clips_.back().intersect({left, top, left + m->width, top + m->height});
    const auto colour = bytes(c.color);
    if (a.empty()) return;
    for (int y = a.y0; y < a.y1; ++y) {
      const std::uint8_t* cover = m->alpha.data() + static_cast<std::size_t>(y - top) * static_cast<std::size_t>(m->width);
      std::uint8_t* out = pixelRun(y, a.x0, a.x1 - a.x0, colour);
      for (int x = a.x0; x < a.x1; ++x) *out++ = static_cast<std::uint8_t>((cover[x - left] * c.color.a + 127) / 255);
    }
  }

  // Blends with weight `alpha` out of 255.
  static void blend(std::uint8_t* p, const std::array<std::uint8_t, 3>& c, unsigned alpha) {
    const unsigned keep = 255 - alpha;
    for (int i = 0; i < 3; ++i) {
      const unsigned v = c[static_cast<std::size_t>(i)] * alpha + p[i] * keep + 128;
      p[i] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
    }
  }

  void blendAll() {
    // The runs by band, each band's in the order they were made.
    const std::size_t bands = static_cast<std::size_t>((target_.height + bandRows - 1) / bandRows);
    std::vector<std::uint32_t> start(bands + 1, 0);
    for (const Run& r : runs_) ++start[static_cast<std::size_t>(r.y / bandRows) + 1];
    for (std::size_t b = 0; b < bands; ++b) start[b + 1] += start[b];
    order_.resize(runs_.size());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < runs_.size(); ++i) order_[next[static_cast<std::size_t>(runs_[i].y / bandRows)]++] = i;
    for (std::size_t k = 0; k < order_.size(); ++k) {
      // The pixels of a run a few ahead are asked for now, so that their fetch from memory
      // overlaps this run's blending.
      if (k + prefetchAhead < order_.size()) {
        const Run& ahead = runs_[order_[k + prefetchAhead]];
        __builtin_prefetch(target_.pixels + static_cast<std::ptrdiff_t>(ahead.y) * target_.stride +
                               static_cast<std::ptrdiff_t>(ahead.x0) * 4, 1);
      }
      const Run& r = runs_[order_[k]];
      std::uint8_t* p = target_.pixels + static_cast<std::ptrdiff_t>(r.y) * target_.stride +
                        static_cast<std::ptrdiff_t>(r.x0) * 4;
      if (r.weights == uniform) {
        for (int x = r.x0; x < r.x1; ++x, p += 4) blend(p, r.colour, r.weight);
      } else {
        const std::uint8_t* w = weights_.data() + r.weights;
        for (int x = r.x0; x < r.x1; ++x, p += 4, ++w)
          if (*w) blend(p, r.colour, *w);
      }
    }
  }

  const PixelView& target_;
  TextMasks& text_;
  std::vector<Area> clips_;
  Accumulator& cover_;
  UnitCircles& circles_;
  std::vector<Run>& runs_;
  std::vector<std::uint8_t>& weights_;
  std::vector<std::uint32_t>& order_;
};

}  // namespace

Rasterizer::Rasterizer() : scratch_(std::make_unique<Scratch>()) {}
Rasterizer::~Rasterizer() = default;
Rasterizer::Rasterizer(Rasterizer&&) noexcept = default;
Rasterizer& Rasterizer::operator=(Rasterizer&&) noexcept = default;

void Rasterizer::draw(const PixelView& target, std::span<const DrawCommand> commands, TextMasks& text) {
  if (!target.pixels || target.width <= 0 || target.height <= 0) return;
  Painter(target, text, *scratch_).run(commands);
}

void rasterize(const PixelView& target, std::span<const DrawCommand> commands, TextMasks& text) {
  Rasterizer().draw(target, commands, text);
}

RectF drawnBounds(std::span<const DrawCommand> commands) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  const auto take = [&](float l, float t, float r, float b, float grow) {
    x0 = std::min(x0, l - grow), y0 = std::min(y0, t - grow), x1 = std::max(x1, r + grow), y1 = std::max(y1, b + grow);
  };
  for (const DrawCommand& c : commands) {
    using T = DrawCommand::Type;
    switch (c.type) {
      case T::pushClip:
      case T::popClip: break;
      case T::path:
      case T::fillPolygon:
        for (const PointF& p : c.points) take(p.x, p.y, p.x, p.y, c.strokeWidth / 2 + 1);
        break;
      case T::text: take(c.rect.x, c.rect.y, c.rect.right(), c.rect.bottom(), c.font.size / 2 + 2); break;
      case T::icon: {
        float widest = 0;
        if (c.icon)
          for (const IconStroke& s : c.icon->strokes) widest = std::max(widest, s.width);
        const float scale = c.icon && c.icon->viewBox.width > 0 ? c.rect.width / c.icon->viewBox.width : 1;
        take(c.rect.x, c.rect.y, c.rect.right(), c.rect.bottom(), widest * scale / 2 + 1);
        break;
      }
      default: take(c.rect.x, c.rect.y, c.rect.right(), c.rect.bottom(), c.strokeWidth / 2 + 1); break;
    }
  }
  if (x0 > x1 || y0 > y1) return {};
  const float l = std::floor(x0), t = std::floor(y0);
  return {l, t, std::ceil(x1) - l, std::ceil(y1) - t};
}

}  // namespace scrollcap::ui
