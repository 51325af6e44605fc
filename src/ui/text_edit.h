#pragma once
// Single-line text editing on UTF-8: a caret and a selection anchor at code point
// boundaries.
#include <cstddef>
#include <string>
#include <string_view>

namespace scrollcap::ui {

struct TextEdit {
  std::string text;
  std::size_t caret = 0;
  std::size_t anchor = 0;

  bool hasSelection() const { return caret != anchor; }
  std::size_t selectionStart() const { return caret < anchor ? caret : anchor; }
  std::size_t selectionEnd() const { return caret < anchor ? anchor : caret; }
  std::string selectedText() const { return text.substr(selectionStart(), selectionEnd() - selectionStart()); }

  // Replaces the selection; line breaks become nothing and tabs spaces (one line only).
  void insert(std::string_view typed);
  void backspace();
  void deleteForward();
  void moveLeft(bool extend);
  void moveRight(bool extend);
  void moveHome(bool extend);
  void moveEnd(bool extend);
  void selectAll();
  void setCaret(std::size_t at, bool extend);
  // Keeps caret and anchor valid after the text was replaced from outside.
  void clamp();
};

}  // namespace scrollcap::ui
