#pragma once
// The editor on a picture, apart from its window: what a press, a drag, a key or the wheel
// does to the selection, the marks and the tools, and when the picture goes out. The window
// forwards its input here and draws what this holds. Points are in the picture's pixels,
// counted from its top left; the selection is in the screen's pixels.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/annotate/markup.h"
#include "core/annotate/toolbox.h"

namespace scrollcap::annotate {

// What the user asked of the picture.
enum class editorOutcome {
  none,
  finish,  // out with the output choice in force
  copy,    // to the clipboard only
  save,    // to a file only
  pin,     // pinned on the screen, where it was taken
  cancel,  // nothing goes out
  repick,  // back to picking: a right click before anything was drawn
};

// Keys as the editor reads them: Windows virtual keys.
namespace editorKeys {
inline constexpr unsigned backspace = 0x08, enter = 0x0D, escape = 0x1B, left = 0x25, up = 0x26, right = 0x27,
                          down = 0x28, del = 0x2E;
}  // namespace editorKeys

class editor {
 public:
  // `selection` inside `limit` (its monitor), both in screen pixels.
  editor(Rect selection, Rect limit, unsigned dpi);

  const markup& marks() const { return marks_; }
  const toolbox& tools() const { return tools_; }
  Rect selection() const { return selection_; }
  // Nothing is drawn yet and no tool is in hand: the selection itself can still change.
  bool adjusting() const { return !toolChosen_ && marks_.empty(); }
  bool toolChosen() const { return toolChosen_; }
  // The mark being drawn, moved or resized, shown in place of the one it changes.
  const std::optional<mark>& preview() const { return preview_; }
  std::optional<std::size_t> previewOf() const { return changing_; }
  // A text is being typed into the preview.
  bool typing() const { return typing_; }

  void chooseTool(tool kind);
  // With a mark selected, these change it too (one step).
  void chooseColour(int index);
  void chooseWidth(int step);
  void wheel(int notches);

  // `at` in picture pixels; `screen` the same point on the screen, for the selection's
  // handles before anything is drawn.
  void press(point at, Point screen, bool shift);
  void drag(point at, Point screen, bool shift);
  void release(point at, Point screen, bool shift);
  editorOutcome doubleClick(point at);
  editorOutcome rightClick();
  editorOutcome key(unsigned vk, bool ctrl, bool shift);
  // Characters typed (from the keyboard or the input method), UTF-8.
  void type(const std::string& text);

  // How near, in picture pixels, a press must be to a stroke or a handle.
  double tolerance() const;
  // Sets a text mark's measured box (textWidth, textHeight) as the renderer will draw it;
  // called when a text is placed or resized.
  std::function<void(mark&)> measureText;

 private:
  enum class gesture { none, drawing, moving, resizing, movingSelection, resizingSelection };
  std::optional<int> handleUnder(point at) const;
  std::optional<int> selectionHandleUnder(Point screen) const;
  void endTyping(bool keep);

  markup marks_;
  toolbox tools_;
  Rect selection_, limit_;
  bool toolChosen_ = false;
  gesture gesture_ = gesture::none;
  std::optional<mark> preview_;
  std::optional<std::size_t> changing_;  // the mark the preview replaces
  int handle_ = -1;
  point from_{};
  Point screenFrom_{};
  Rect selectionFrom_{};
  bool typing_ = false;
};

}  // namespace scrollcap::annotate
