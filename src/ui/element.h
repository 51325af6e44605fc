#pragma once
// The element tree a view function builds on every redraw, and the settings of one
// element. Layout fills in the rectangles; painting reads them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/input/modifiers.h"
#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/svg.h"
#include "ui/text.h"

namespace scrollcap::ui {

// Key codes are the Windows virtual keys, which the shortcut grammar names too.
namespace keys {
inline constexpr unsigned backspace = 0x08, tab = 0x09, enter = 0x0D, shift = 0x10, control = 0x11, alt = 0x12,
                          escape = 0x1B, space = 0x20, end = 0x23, home = 0x24, left = 0x25, up = 0x26, right = 0x27,
                          down = 0x28, insert = 0x2D, del = 0x2E, a = 0x41, c = 0x43, v = 0x56, x = 0x58,
                          leftWin = 0x5B, rightWin = 0x5C;
}

enum class EventKind { pointerMove, pointerDown, pointerUp, pointerLeave, wheel, keyDown, keyUp, text };

struct Event {
  EventKind kind = EventKind::pointerMove;
  PointF position{};       // pointer events, logical units of the window
  float wheelNotches = 0;  // wheel: positive away from the user
  unsigned key = 0;        // key events
  unsigned modifiers = 0;
  bool repeat = false;
  std::string text;  // text events: typed or composed characters
};

enum class Kind { column, row, box, text, icon, button, divider, spacer, scroll, segmented, textInput, field };
// What a screen reader is told an element is, where its kind alone does not say it.
enum class Role { none, group, tabList, tab };
enum class Align { start, center, end, stretch };

struct Insets {
  float top = 0, right = 0, bottom = 0, left = 0;
  Insets() = default;
  Insets(float all) : top(all), right(all), bottom(all), left(all) {}
  Insets(float vertical, float horizontal) : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
  Insets(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
};

inline constexpr float unset = -1;

struct Style {
  float width = unset, height = unset;
  float minWidth = unset, minHeight = unset;
  float grow = 0;
  bool fill = false;  // take the whole window (or the whole parent)
  std::optional<Insets> padding;
  Insets margin{};
  float gap = 0;
  std::optional<Align> align;  // of the children across the container's direction
  std::optional<Color> background;
  std::optional<Color> color;  // text and icon colour
  std::optional<Color> borderColor;
  float borderWidth = unset;
  float radius = unset;
  bool clip = false;  // children clipped to the rounded rectangle
  float fontSize = 0;
  bool bold = false;
  int weight = 0;
  bool wrap = false;
  int maxLines = 0;
  std::string ellipsis = "…";
  std::string tooltip;
  std::string accessibleName;
  Role role = Role::none;
  bool selected = false;  // the tab whose section shows
  bool disabled = false;
  std::function<void()> onClick;
  // Sees key events before the element does; true consumes the event.
  std::function<bool(const Event&)> onInput;
  std::function<void()> onFocusLost;
  // Bound keyboard focus: the window writes whether the element has it, and setting it
  // true takes it. The flag must outlive the element.
  bool* focus = nullptr;
  bool autoFocus = false;  // take the focus when the element appears
};

using ElementId = std::uint64_t;

struct Element {
  Kind kind = Kind::box;
  Style style;
  ElementId id = 0;
  std::string key;
  std::string text;  // text, button label, field caption, text input value
  bool primary = false;
  const Icon* icon = nullptr;
  std::vector<std::string> options;  // segmented control
  int selected = -1;
  std::vector<Element> children;

  // Filled by layout.
  RectF rect{};
  std::vector<TextLine> lines;
  Font font;
  float lineHeight = 0;
  float contentHeight = 0;  // scroll area
  float scrollOffset = 0;   // scroll area; text input's horizontal scroll
  std::vector<RectF> segments;

  // Interaction state at the time of painting.
  bool hovered = false, pressed = false, focused = false, focusVisible = false;
  std::size_t caret = 0, anchor = 0;  // text input

  bool focusable() const {
    return !style.disabled && (kind == Kind::button || kind == Kind::segmented || kind == Kind::textInput);
  }
  bool interactive() const { return focusable() || (!style.disabled && style.onClick); }
};

}  // namespace scrollcap::ui
