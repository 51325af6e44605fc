/*
 * Edits one line through two byte offsets, the caret and the anchor, with the selection between
 * them. Typing and both deletions end in insert, which replaces the selection and leaves the two
 * equal; moves end in setCaret, which limits the offset to the text and backs up to the start of a
 * code point.
 */
#include "ui/text_edit.h"

#include <algorithm>

#include "ui/text.h"

namespace scrollcap::ui {

void TextEdit::insert(std::string_view typed) {
  std::string clean;
  for (char c : typed) {
    if (c == '\r' || c == '\n') continue;
    if (c == '\t') c = ' ';
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    clean += c;
  }
  const std::size_t start = selectionStart();
  text.replace(start, selectionEnd() - start, clean);
  caret = anchor = start + clean.size();
}

void TextEdit::backspace() {
  // With nothing selected, the code point before the caret is selected and then replaced by
  // nothing; at the start of the text nothing changes.
  if (!hasSelection()) anchor = previousBoundary(text, caret);
  insert({});
}

void TextEdit::deleteForward() {
  if (!hasSelection()) anchor = nextBoundary(text, caret);
  insert({});
}

void TextEdit::setCaret(std::size_t at, bool extend) {
  caret = std::min(at, text.size());
  while (caret > 0 && caret < text.size() && (static_cast<unsigned char>(text[caret]) & 0xC0) == 0x80) --caret;
  if (!extend) anchor = caret;
}

void TextEdit::moveLeft(bool extend) {
  if (hasSelection() && !extend) setCaret(selectionStart(), false);
  else setCaret(previousBoundary(text, caret), extend);
}

void TextEdit::moveRight(bool extend) {
  if (hasSelection() && !extend) setCaret(selectionEnd(), false);
  else setCaret(nextBoundary(text, caret), extend);
}

void TextEdit::moveHome(bool extend) { setCaret(0, extend); }
void TextEdit::moveEnd(bool extend) { setCaret(text.size(), extend); }

void TextEdit::selectAll() {
  anchor = 0;
  caret = text.size();
}

void TextEdit::clamp() {
  // Saved first, as setCaret without extending overwrites the anchor.
  const std::size_t a = std::min(anchor, text.size());
  setCaret(caret, false);
  anchor = a;
  while (anchor > 0 && anchor < text.size() && (static_cast<unsigned char>(text[anchor]) & 0xC0) == 0x80) --anchor;
}

}  // namespace scrollcap::ui
