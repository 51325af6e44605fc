/*
 * Turns the text of an icon into polylines in view-box units. The text is first split into a flat
 * list of tags, whose first entry must be svg; its attributes give the icon's size, look and
 * default stroke width. Each later tag then adds strokes, a path by walking its data with a reader
 * that holds the position, a line directly from its four numbers. The first problem met ends the
 * parse with an error, so a caller gets a whole icon or none.
 */
#include "ui/svg.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>

namespace scrollcap::ui {
namespace {

// Each curve or arc gets this many straight pieces whatever its size, so a quarter circle has a
// point every 7.5 degrees.
constexpr int curveSegments = 12;

using Attributes = std::map<std::string, std::string, std::less<>>;

struct Tag {
  std::string name;
  Attributes attributes;
};

// The tags of a small, well-formed SVG document, in order; comments and the prolog skipped.
Result<std::vector<Tag>> readTags(std::string_view s) {
  std::vector<Tag> tags;
  std::size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    // Comments are taken out before the search for '>' below, since a comment may hold one and
    // would end too early.
    if (s.substr(i, 4) == "<!--") {
      const auto end = s.find("-->", i);
      if (end == std::string_view::npos) return fail("SVG: unterminated comment");
      i = end + 3;
      continue;
    }
    const auto end = s.find('>', i);
    if (end == std::string_view::npos) return fail("SVG: unterminated tag");
    std::string_view body = s.substr(i + 1, end - i - 1);
    i = end + 1;
    // Closing tags are dropped too, so the list keeps the order of the elements but not their
    // nesting.
    if (body.empty() || body[0] == '/' || body[0] == '?' || body[0] == '!') continue;
    // Left in place, the slash of "<path ... />" would be read as an attribute name without a
    // value and fail the document.
    if (body.back() == '/') body.remove_suffix(1);
    Tag tag;
    std::size_t p = 0;
    while (p < body.size() && !std::isspace(static_cast<unsigned char>(body[p]))) tag.name += body[p++];
    while (p < body.size()) {
      while (p < body.size() && std::isspace(static_cast<unsigned char>(body[p]))) ++p;
      if (p >= body.size()) break;
      std::string name;
      while (p < body.size() && body[p] != '=' && !std::isspace(static_cast<unsigned char>(body[p]))) name += body[p++];
      while (p < body.size() && std::isspace(static_cast<unsigned char>(body[p]))) ++p;
      if (p >= body.size() || body[p] != '=') return fail("SVG: attribute without value: " + name);
      ++p;
      while (p < body.size() && std::isspace(static_cast<unsigned char>(body[p]))) ++p;
      if (p >= body.size() || (body[p] != '"' && body[p] != '\'')) return fail("SVG: unquoted attribute: " + name);
      const char quote = body[p++];
      const auto close = body.find(quote, p);
      if (close == std::string_view::npos) return fail("SVG: unterminated attribute: " + name);
      tag.attributes[name] = std::string(body.substr(p, close - p));
      p = close + 1;
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

// Reads the numbers and flags of path data.
class PathReader {
 public:
  explicit PathReader(std::string_view d) : d_(d) {}

  void skipSeparators() {
    while (p_ < d_.size() && (std::isspace(static_cast<unsigned char>(d_[p_])) || d_[p_] == ',')) ++p_;
  }
  bool atEnd() {
    skipSeparators();
    return p_ >= d_.size();
  }
  bool atNumber() {
    skipSeparators();
    if (p_ >= d_.size()) return false;
    const char c = d_[p_];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  }
  std::optional<char> command() {
    skipSeparators();
    // An 'e' is never a command, as it belongs to a number's exponent. When no letter is next,
    // only separators are consumed and the caller can repeat the last command.
    if (p_ < d_.size() && std::isalpha(static_cast<unsigned char>(d_[p_])) && d_[p_] != 'e' && d_[p_] != 'E')
      return d_[p_++];
    return std::nullopt;
  }
  // Finds where the number ends, then converts exactly that stretch. A second dot or a sign ends
  // it, so "1.5.5" reads as 1.5 and .5, and "10-5" as 10 and -5. On failure p_ does not pass the
  // number.
  std::optional<float> number() {
    if (!atNumber()) return std::nullopt;
    std::size_t q = p_;
    if (d_[q] == '+' || d_[q] == '-') ++q;
    bool dot = false;
    while (q < d_.size() && (std::isdigit(static_cast<unsigned char>(d_[q])) || (d_[q] == '.' && !dot))) {
      if (d_[q] == '.') dot = true;
      ++q;
    }
    if (q < d_.size() && (d_[q] == 'e' || d_[q] == 'E')) {
      std::size_t e = q + 1;
      if (e < d_.size() && (d_[e] == '+' || d_[e] == '-')) ++e;
      if (e < d_.size() && std::isdigit(static_cast<unsigned char>(d_[e]))) {
        q = e;
        while (q < d_.size() && std::isdigit(static_cast<unsigned char>(d_[q]))) ++q;
      }
    }
    float v = 0;
    // std::from_chars takes a leading minus but no plus, so a plus is stepped over.
    const char* first = d_.data() + p_ + (d_[p_] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, d_.data() + q, v);
    if (ec != std::errc{} || end != d_.data() + q) return std::nullopt;
    p_ = q;
    return v;
  }
  // Arc flags may be written without separators ("a2 2 0 012 2").
  std::optional<bool> flag() {
    skipSeparators();
    // Takes a single character, where number() would take "012" as one value: flags 0 and 1 are
    // read and the 2 is left for the end point.
    if (p_ < d_.size() && (d_[p_] == '0' || d_[p_] == '1')) return d_[p_++] == '1';
    return std::nullopt;
  }

 private:
  std::string_view d_;
  std::size_t p_ = 0;
};

PointF lerp(PointF a, PointF b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Endpoint to centre parameterisation of an elliptical arc, then flattened.
void appendArc(std::vector<PointF>& out, PointF from, float rx, float ry, float angleDeg, bool large, bool sweep,
               PointF to) {
  // Only points after `from` are added, as the stroke already ends there; an arc to its own start
  // adds nothing.
  if (from == to) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // A flat ellipse becomes a straight line, which also keeps the divisions by the radii below away
  // from zero.
  if (rx == 0 || ry == 0) {
    out.push_back(to);
    return;
  }
  const double phi = angleDeg * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  // Half the chord, turned into the ellipse's own axes with the origin midway between the end
  // points. There the two ends are (x1, y1) and (-x1, -y1).
  const double dx = (from.x - to.x) / 2.0, dy = (from.y - to.y) / 2.0;
  const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
  double rxd = rx, ryd = ry;
  // Above 1 the ellipse is too small to reach both ends, and both radii grow by the square root.
  // For ends 10 apart and radii of 2, lambda is 25 / 4 = 6.25, the factor 2.5 and the radii become
  // 5.
  const double lambda = x1 * x1 / (rxd * rxd) + y1 * y1 / (ryd * ryd);
  if (lambda > 1) {
    rxd *= std::sqrt(lambda);
    ryd *= std::sqrt(lambda);
  }
  const double num = rxd * rxd * ryd * ryd - rxd * rxd * y1 * y1 - ryd * ryd * x1 * x1;
  const double den = rxd * rxd * y1 * y1 + ryd * ryd * x1 * x1;
  // After that growth `num` is about zero and may round to just below it; without the max the root
  // would be NaN.
  double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two ellipses pass through both ends, with centres mirrored about the chord's middle; the flags
  // choose between them.
  if (large == sweep) coef = -coef;
  const double cx1 = coef * rxd * y1 / ryd, cy1 = -coef * ryd * x1 / rxd;
  const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2.0;
  const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2.0;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta = angle(1, 0, (x1 - cx1) / rxd, (y1 - cy1) / ryd);
  // atan2 gives the shorter way round, so the next two lines add or take off a full turn when its
  // sign disagrees with `sweep`: -90 degrees with sweep set becomes 270.
  double delta = angle((x1 - cx1) / rxd, (y1 - cy1) / ryd, (-x1 - cx1) / rxd, (-y1 - cy1) / ryd);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  for (int i = 1; i <= curveSegments; ++i) {
    const double t = theta + delta * i / curveSegments;
    const double ex = rxd * std::cos(t), ey = ryd * std::sin(t);
    // The last point is `to` itself, so rounding leaves no gap before the next segment.
    out.push_back(i == curveSegments ? to
                                     : PointF{static_cast<float>(cosPhi * ex - sinPhi * ey + cx),
                                              static_cast<float>(sinPhi * ex + cosPhi * ey + cy)});
  }
}

// How many arguments a path command takes (the arc's two flags count); -1 for a command
// we do not draw.
int argumentCount(char upper) {
  switch (upper) {
    case 'M':
    case 'L': return 2;
    case 'H':
    case 'V': return 1;
    case 'Q': return 4;
    case 'C': return 6;
    case 'A': return 7;
    case 'Z': return 0;
    default: return -1;
  }
}

// One command's arguments, read at once so that the drawing below has one failure to
// pass on. An arc's fourth and fifth are flags (1 or 0).
Result<std::array<float, 7>> readArguments(PathReader& r, char cmd) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
  std::array<float, 7> a{};
  for (int i = 0; i < argumentCount(upper); ++i) {
    if (upper == 'A' && (i == 3 || i == 4)) {
      auto f = r.flag();
      if (!f) return fail("SVG: bad arc flag");
      a[i] = *f ? 1.f : 0.f;
      continue;
    }
    auto v = r.number();
    if (!v) return fail(std::string("SVG: bad number in path after '") + cmd + "'");
    a[i] = *v;
  }
  return a;
}

// Walks the path data with `current` as the pen and `start` as the point Z returns to. Strokes
// added before a failure stay in `strokes`; the caller then drops the whole icon.
Status parsePath(std::string_view d, float width, std::vector<IconStroke>& strokes) {
  PathReader r(d);
  PointF current{}, start{};
  // Points into `strokes`, whose growth may move its elements, so it is set again after each
  // push_back there.
  IconStroke* open = nullptr;
  char cmd = 0;
  while (!r.atEnd()) {
    // Without a letter the previous command runs again: "L1 1 2 2" draws two lines.
    if (auto c = r.command()) {
      if (cmd == 0 && *c != 'M' && *c != 'm') return fail("SVG: path data must start with a move");
      cmd = *c;
    } else if (cmd == 0) {
      return fail("SVG: path data must start with a command");
    } else if (cmd == 'M') {
      cmd = 'L';  // further pairs after a move are lines
    } else if (cmd == 'm') {
      cmd = 'l';
    } else if (cmd == 'Z' || cmd == 'z') {
      // Z takes no arguments, so repeating it would consume nothing and the loop would never end.
      return fail("SVG: number after Z");
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    if (argumentCount(upper) < 0) return fail(std::string("SVG: unsupported path command '") + cmd + "'");
    auto args = readArguments(r, cmd);
    if (!args) return failed(args);
    const std::array<float, 7>& a = *args;
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    // The pen as it was when the command began: all pairs of a relative command count from it,
    // control points included. From (10, 10), "c0 5 5 5 5 0" ends at (15, 10).
    const PointF base = rel ? current : PointF{};
    auto point = [&](int i) { return PointF{base.x + a[i], base.y + a[i + 1]}; };
    auto ensureOpen = [&] {
      if (!open) {
        strokes.push_back({{current}, false, width});
        open = &strokes.back();
      }
    };
    auto lineTo = [&](PointF p) {
      // Before the pen moves, since a new stroke must begin at its old position.
      ensureOpen();
      current = p;
      open->points.push_back(current);
    };
    switch (upper) {
      case 'M':
        current = start = point(0);
        strokes.push_back({{current}, false, width});
        open = &strokes.back();
        break;
      case 'L': lineTo(point(0)); break;
      case 'H': lineTo({(rel ? current.x : 0) + a[0], current.y}); break;
      case 'V': lineTo({current.x, (rel ? current.y : 0) + a[0]}); break;
      case 'Q': {
        const PointF c1 = point(0), p = point(2);
        ensureOpen();
        for (int i = 1; i <= curveSegments; ++i) {
          const float t = static_cast<float>(i) / curveSegments;
          // Blending twice gives the point on the curve: from (0, 0) by control (5, 10) to (10,
          // 0), t = 0.5 blends (2.5, 5) and (7.5, 5) into (5, 5). The count starts at 1 because
          // the stroke already holds the start.
          open->points.push_back(lerp(lerp(current, c1, t), lerp(c1, p, t), t));
        }
        current = p;
        break;
      }
      case 'C': {
        const PointF c1 = point(0), c2 = point(2), p = point(4);
        ensureOpen();
        for (int i = 1; i <= curveSegments; ++i) {
          const float t = static_cast<float>(i) / curveSegments;
          const PointF u = lerp(current, c1, t), v = lerp(c1, c2, t), w = lerp(c2, p, t);
          open->points.push_back(lerp(lerp(u, v, t), lerp(v, w, t), t));
        }
        current = p;
        break;
      }
      case 'A': {
        const PointF p = point(5);
        ensureOpen();
        appendArc(open->points, current, a[0], a[1], a[2], a[3] != 0, a[4] != 0, p);
        current = p;
        break;
      }
      case 'Z':
        // The first point is not repeated; the flag stands for the closing line. A second Z in a
        // row finds no open stroke and adds nothing.
        if (open) open->closed = true;
        current = start;
        open = nullptr;
        break;
    }
  }
  return {};
}

// The whole value must be one number: "2px" leaves text behind it and fails, while a missing
// attribute gives `fallback`.
Result<float> attributeNumber(const Attributes& a, std::string_view name, float fallback) {
  auto it = a.find(name);
  if (it == a.end()) return fallback;
  PathReader r(it->second);
  auto v = r.number();
  if (!v || !r.atEnd()) return fail("SVG: bad number in " + std::string(name));
  return *v;
}

}  // namespace

Result<Icon> parseSvgIcon(std::string_view svg) {
  auto tags = readTags(svg);
  if (!tags) return failed(tags);
  if (tags->empty() || (*tags)[0].name != "svg") return fail("SVG: no <svg> element");
  Icon icon;
  const Attributes& root = (*tags)[0].attributes;
  if (auto vb = root.find("viewBox"); vb != root.end()) {
    PathReader r(vb->second);
    float v[4];
    for (float& x : v) {
      auto n = r.number();
      if (!n) return fail("SVG: bad viewBox");
      x = *n;
    }
    if (v[2] <= 0 || v[3] <= 0) return fail("SVG: empty viewBox");
    icon.viewBox = {v[2], v[3]};
  }
  auto get = [](const Attributes& a, std::string_view k) -> std::string {
    auto it = a.find(k);
    return it == a.end() ? std::string() : it->second;
  };
  icon.roundCaps = get(root, "stroke-linecap") == "round";
  icon.roundJoins = get(root, "stroke-linejoin") == "round";
  icon.filled = !root.contains("fill") ? false : get(root, "fill") != "none";
  icon.currentColor = get(root, "stroke") == "currentColor" || !root.contains("stroke");
  auto rootWidth = attributeNumber(root, "stroke-width", 1);
  if (!rootWidth) return failed(rootWidth);

  for (std::size_t i = 1; i < tags->size(); ++i) {
    const Tag& t = (*tags)[i];
    auto width = attributeNumber(t.attributes, "stroke-width", *rootWidth);
    if (!width) return failed(width);
    if (t.name == "path") {
      auto d = t.attributes.find("d");
      if (d == t.attributes.end()) return fail("SVG: path without d");
      if (auto ok = parsePath(d->second, *width, icon.strokes); !ok) return failed(ok);
    } else if (t.name == "line") {
      float v[4];
      const char* names[] = {"x1", "y1", "x2", "y2"};
      for (int k = 0; k < 4; ++k) {
        auto n = attributeNumber(t.attributes, names[k], 0);
        if (!n) return failed(n);
        v[k] = *n;
      }
      icon.strokes.push_back({{{v[0], v[1]}, {v[2], v[3]}}, false, *width});
    } else {
      // Any other element, a group or circle for instance, fails the icon, so it never comes out
      // with shapes missing.
      return fail("SVG: unsupported element <" + t.name + ">");
    }
  }
  return icon;
}

}  // namespace scrollcap::ui
