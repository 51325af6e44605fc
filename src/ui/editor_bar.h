#pragma once
// The editor's toolbar: its buttons (tools, colours, widths, undo and redo, and the ways
// out), where it stands beside the selection, how it is drawn and which button a point is
// on. Drawn by the same renderer as the marks; in the pixels of the window that shows the
// editor, which covers `window` on the screen.
#include <optional>
#include <string>
#include <vector>

#include "core/annotate/editor.h"
#include "ui/draw.h"
#include "ui/text.h"

namespace scrollcap::ui {

enum class barAction { tool, colour, width, undo, redo, pin, copy, save, cancel, finish };

struct barButton {
  barAction action = barAction::tool;
  int index = 0;     // the tool (its place among annotate::tools), the colour or the width
  std::string name;  // what a screen reader reads
  std::string tip;   // the tooltip: the name and its key
  RectF rect{};      // in the window's pixels
  bool checked = false, enabled = true;
};

struct editorBar {
  RectF box{};  // the bar's background, in the window's pixels
  std::vector<barButton> buttons;
};

// The bar for the editor's state. Below the selection where there is room inside `limit`
// (the selection's monitor), else above it, else inside it along its bottom; always inside
// `limit`. A bar wider than `limit` takes two rows. `window` and `limit` in screen pixels.
editorBar layoutEditorBar(const annotate::editor& e, Rect window, Rect limit, unsigned dpi, TextMeasurer& measurer);

// The button under `at` (window pixels), if it is enabled.
std::optional<std::size_t> barButtonAt(const editorBar& bar, PointF at);

// The commands that draw the bar; `hovered` shows its tooltip, `focused` (the keyboard's,
// after Tab) a ring.
void paintEditorBar(const editorBar& bar, std::optional<std::size_t> hovered, std::optional<std::size_t> focused,
                    unsigned dpi, TextMeasurer& measurer, std::vector<DrawCommand>& out);

// The font of the bar's labels at `dpi`.
Font editorBarFont(unsigned dpi);

}  // namespace scrollcap::ui
