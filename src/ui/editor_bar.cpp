/*
 * Lays out, hit-tests and paints the editor's button bar. layoutEditorBar turns the editor's state
 * into a list of buttons, measures them, chooses one or two rows, places the box near the
 * selection and fills in the button rectangles. barButtonAt and paintEditorBar work from that
 * result without looking at the editor, so a change of selection, tool or undo state shows only
 * after a new layout. Buttons are identified by their index in the list throughout.
 */
#include "ui/editor_bar.h"

#include <algorithm>
#include <array>

namespace scrollcap::ui {
namespace {

using annotate::tool;

// Indexed by position in annotate::markColours, so order and count must match it.
constexpr std::array<const char*, 8> colourNames{"红色", "橙色", "黄色", "绿色", "蓝色", "紫色", "黑色", "白色"};
constexpr std::array<const char*, 3> widthNames{"细", "中", "粗"};
constexpr std::array<const char*, 3> sizeNames{"小号文字", "中号文字", "大号文字"};

struct actionInfo {
  barAction action;
  const char* name;
  const char* key;
};
// The bar shows these in this order. Members of one group must stay together, since a wide gap is
// left wherever the group changes.
constexpr std::array<actionInfo, 7> actions{{
    {barAction::undo, "撤销", "Ctrl+Z"},
    {barAction::redo, "重做", "Ctrl+Y"},
    {barAction::pin, "贴图", "Ctrl+T"},
    {barAction::copy, "复制", "Ctrl+C"},
    {barAction::save, "保存", "Ctrl+S"},
    {barAction::cancel, "取消", "Esc"},
    {barAction::finish, "完成", "Enter"},
}};

const Color barBackground{0xFA, 0xFA, 0xFA, 0xF2}, ink{0x21, 0x21, 0x21, 255}, faint{0x9E, 0x9E, 0x9E, 255},
    chosen{0xD6, 0xE6, 0xFA, 255}, hover{0xEC, 0xEC, 0xEC, 255}, accent{0x1E, 0x88, 0xE5, 255},
    tipBackground{0x30, 0x30, 0x30, 0xF0}, white{255, 255, 255, 255};

// Takes 0xRRGGBB; the casts keep the low byte of each shift, so 0x1E88E5 gives 30, 136, 229, and
// bits above the lowest 24 are dropped.
Color rgb(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 255};
}

// Tools, colours, widths, undo and redo, and the ways out stand in groups a gap apart.
int groupOf(barAction a) {
  switch (a) {
    case barAction::tool: return 0;
    case barAction::colour: return 1;
    case barAction::width: return 2;
    case barAction::undo:
    case barAction::redo: return 3;
    default: return 4;
  }
}

bool isSeparatorBefore(const std::vector<barButton>& b, std::size_t i) {
  return i > 0 && groupOf(b[i].action) != groupOf(b[i - 1].action);
}

}  // namespace

Font editorBarFont(unsigned dpi) { return {"Microsoft YaHei UI", 12.f * static_cast<float>(dpi) / 96, 400}; }

editorBar layoutEditorBar(const annotate::editor& e, Rect window, Rect limit, unsigned dpi, TextMeasurer& measurer) {
  const float s = static_cast<float>(dpi ? dpi : 96) / 96;
  const Font font = editorBarFont(dpi);
  const float height = 28 * s, pad = 4 * s, gap = 2 * s, groupGap = 10 * s, textPad = 8 * s;
  const bool texts = e.tools().current == tool::text;
  const std::optional<std::size_t> selected = e.marks().selected();
  const bool markText = selected && e.marks().marks()[*selected].kind == tool::text;

  editorBar bar;
  std::vector<float> widths;
  // Keeps `bar.buttons` and `widths` the same length, index for index; the rectangles stay empty
  // until the last loop. A key goes only into the tip, as in "复制 (Ctrl+C)".
  const auto add = [&](barAction a, int index, std::string name, std::string key, float width, bool checked,
                       bool enabled = true) {
    bar.buttons.push_back({a, index, name, key.empty() ? name : name + " (" + key + ")", {}, checked, enabled});
    widths.push_back(width);
  };
  const auto labelWidth = [&](const std::string& t) { return measurer.width(t, font) + 2 * textPad; };
  for (std::size_t i = 0; i < annotate::tools.size(); ++i) {
    const annotate::toolInfo& t = annotate::tools[i];
    add(barAction::tool, static_cast<int>(i), std::string(t.name), std::string(1, t.key), labelWidth(std::string(t.name)),
        e.toolChosen() && e.tools().current == t.kind);
  }
  for (std::size_t i = 0; i < annotate::markColours.size(); ++i)
    add(barAction::colour, static_cast<int>(i), colourNames[i], "", height, e.tools().colour == static_cast<int>(i));
  // The width buttons stand for text sizes while the text tool is current or a text mark is
  // selected. Their action stays barAction::width; only the names and the checked step change.
  const bool sizes = texts || markText;
  for (int i = 0; i < 3; ++i)
    add(barAction::width, i, sizes ? sizeNames[static_cast<std::size_t>(i)] : widthNames[static_cast<std::size_t>(i)],
        "", height, (sizes ? e.tools().textStep : e.tools().widthStep) == i);
  for (const actionInfo& a : actions) {
    const bool enabled = a.action == barAction::undo   ? e.marks().canUndo()
                         : a.action == barAction::redo ? e.marks().canRedo()
                                                       : true;
    add(a.action, 0, a.name, a.key, labelWidth(a.name), false, enabled);
  }

  // Rows: everything in one where it fits the monitor, else the tools apart from the rest.
  const float room = static_cast<float>(limit.width()) - 2 * pad;
  // The first button of a row has no gap before it, and passing widths.size() puts everything in
  // row 0. At 96 dpi two 28-wide colour buttons take 28 + 2 + 28 = 58.
  const auto rowWidths = [&](std::size_t secondRowFrom) {
    std::array<float, 2> w{0, 0};
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const bool first = i == 0 || i == secondRowFrom;
      w[i >= secondRowFrom ? 1 : 0] += widths[i] + (first ? 0 : isSeparatorBefore(bar.buttons, i) ? groupGap : gap);
    }
    return w;
  };
  // The tools were added first, so tools.size() is the index of the first colour button. There is
  // no third row, even if one of the two is still too wide.
  const std::size_t secondRowFrom = rowWidths(widths.size())[0] <= room ? widths.size() : annotate::tools.size();
  const std::array<float, 2> rowWidth = rowWidths(secondRowFrom);
  const int rows = secondRowFrom < widths.size() ? 2 : 1;
  const float barWidth = std::max(rowWidth[0], rowWidth[1]) + 2 * pad;
  const float barHeight = rows * height + (rows - 1) * gap + 2 * pad;

  // Where: right-aligned under the selection, else above it, else inside its bottom.
  const Rect sel = e.selection();
  const float margin = 6 * s;
  const float lx0 = static_cast<float>(limit.x0), lx1 = static_cast<float>(limit.x1),
              ly0 = static_cast<float>(limit.y0), ly1 = static_cast<float>(limit.y1);
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires; a
  // bar wider than the monitor starts at its left edge.
  float x = std::clamp(static_cast<float>(sel.x1) - barWidth, lx0, std::max(lx0, lx1 - barWidth));
  float y = static_cast<float>(sel.y1) + margin;
  // Take a 36-high bar at 96 dpi, a monitor from 0 to 1080 and a selection from 200 to 1060: under
  // it the bar would end at 1066 + 36 = 1102, so it goes above, at 200 - 6 - 36 = 158. With the
  // selection starting at 0 that would be -42, so it goes inside, at 1060 - 6 - 36 = 1018.
  if (y + barHeight > ly1) {
    y = static_cast<float>(sel.y0) - margin - barHeight;
    if (y < ly0) y = std::clamp(static_cast<float>(sel.y1) - margin - barHeight, ly0, std::max(ly0, ly1 - barHeight));
  }
  // Selection, limit and window share one coordinate system; from here on positions are relative
  // to the window's corner.
  x -= static_cast<float>(window.x0);
  y -= static_cast<float>(window.y0);
  bar.box = {x, y, barWidth, barHeight};
  float cx = x + pad, cy = y + pad;
  // The gaps must follow the same rule as `rowWidths`, or the buttons would not fit the box
  // measured with it. In a single row `secondRowFrom` is past the end and never matches.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i == secondRowFrom) cx = x + pad, cy += height + gap;
    else if (i > 0) cx += isSeparatorBefore(bar.buttons, i) ? groupGap : gap;
    bar.buttons[i].rect = {cx, cy, widths[i], height};
    cx += widths[i];
  }
  return bar;
}

// Disabled buttons never match, so they behave like the gaps between buttons.
std::optional<std::size_t> barButtonAt(const editorBar& bar, PointF at) {
  for (std::size_t i = 0; i < bar.buttons.size(); ++i)
    if (bar.buttons[i].enabled && bar.buttons[i].rect.contains(at)) return i;
  return std::nullopt;
}

// Appends in back-to-front order, the tip last so that it lies over the buttons. `dpi` and
// `measurer` should be those of the layout, which sized the rectangles for the labels.
void paintEditorBar(const editorBar& bar, std::optional<std::size_t> hovered, std::optional<std::size_t> focused,
                    unsigned dpi, TextMeasurer& measurer, std::vector<DrawCommand>& out) {
  using T = DrawCommand::Type;
  const float s = static_cast<float>(dpi ? dpi : 96) / 96;
  const Font font = editorBarFont(dpi);
  const float lineHeight = measurer.lineHeight(font);
  out.push_back({.type = T::fillRect, .rect = bar.box, .color = barBackground, .radius = 6 * s});
  for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
    const barButton& b = bar.buttons[i];
    const RectF r = b.rect;
    if (b.checked) out.push_back({.type = T::fillRect, .rect = r, .color = chosen, .radius = 4 * s});
    else if (hovered == i && b.enabled) out.push_back({.type = T::fillRect, .rect = r, .color = hover, .radius = 4 * s});
    switch (b.action) {
      case barAction::colour: {
        const std::uint32_t c = annotate::markColours[static_cast<std::size_t>(b.index)];
        const RectF swatch = r.inset(6 * s, 6 * s);
        out.push_back({.type = T::fillRect, .rect = swatch, .color = rgb(c), .radius = 3 * s});
        // The outline sets a white swatch off from the nearly white bar.
        out.push_back({.type = T::strokeRect, .rect = swatch, .color = faint, .radius = 3 * s, .strokeWidth = 1});
        break;
      }
      case barAction::width: {
        // Dots of 3, 6 and 9 units across at 96 dpi for index 0, 1 and 2.
        const float d = (3.f + 3.f * static_cast<float>(b.index)) * s;
        out.push_back({.type = T::fillEllipse,
                       .rect = {r.x + (r.width - d) / 2, r.y + (r.height - d) / 2, d, d},
                       .color = ink});
        break;
      }
      default: {
        const float w = measurer.width(b.name, font);
        const bool finishing = b.action == barAction::finish;
        out.push_back({.type = T::text,
                       .rect = {r.x + (r.width - w) / 2, r.y + (r.height - lineHeight) / 2, w, lineHeight},
                       .color = !b.enabled ? faint : finishing ? accent : ink,
                       .text = b.name,
                       .font = {font.family, font.size, finishing ? 700 : 400}});
      }
    }
    if (focused == i)
      out.push_back({.type = T::strokeRect, .rect = r.inset(1, 1), .color = accent, .radius = 4 * s, .strokeWidth = 2 * s});
  }
  if (hovered && *hovered < bar.buttons.size()) {
    const barButton& b = bar.buttons[*hovered];
    // The 12 and 8 are margins of 6 and 4 on both sides, which the text's box below leaves free
    // again.
    const float w = measurer.width(b.tip, font) + 12 * s, h = lineHeight + 8 * s;
    // Over the bar, else under it: the bar stands beside the selection, the tip beside the bar.
    float y = bar.box.y - h - 4 * s;
    if (y < 0) y = bar.box.bottom() + 4 * s;
    const RectF tip{std::max(0.f, b.rect.x + (b.rect.width - w) / 2), y, w, h};
    out.push_back({.type = T::fillRect, .rect = tip, .color = tipBackground, .radius = 4 * s});
    out.push_back({.type = T::text,
                   .rect = {tip.x + 6 * s, tip.y + 4 * s, w - 12 * s, lineHeight},
                   .color = white,
                   .text = b.tip,
                   .font = font});
  }
}

}  // namespace scrollcap::ui
