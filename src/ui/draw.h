#pragma once
// The flat list of draw commands a window's frame becomes; a renderer consumes it in order.
#include <span>
#include <string>
#include <vector>

#include "ui/color.h"
#include "ui/element.h"
#include "ui/theme.h"

namespace scrollcap::ui {

struct DrawCommand {
  // A path is `points` joined by straight lines with round caps and joins (closed: back to
  // the first); a polygon is their filled inside; the ellipses are those inscribed in
  // `rect`.
  enum class Type {
    fillRect,
    strokeRect,
    text,
    icon,
    pushClip,
    popClip,
    path,
    fillPolygon,
    strokeEllipse,
    fillEllipse
  };
  Type type = Type::fillRect;
  RectF rect{};  // text: the line's box, drawn from its left edge
  Color color{};
  float radius = 0;
  float strokeWidth = 0;
  std::string text;
  Font font;
  const Icon* icon = nullptr;
  std::vector<PointF> points;
  bool closed = false;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void draw(std::span<const DrawCommand> commands, Color clear) = 0;
};

// The commands that paint a laid-out tree.
std::vector<DrawCommand> paintTree(const Element& root, const Theme& theme, TextMeasurer& measurer);

}  // namespace scrollcap::ui
