/*
 * Turns presses, drags, keys and wheel steps into changes of the marks, the tools or the
 * selection. A press picks a gesture, drag updates the preview or the selection, and release
 * commits the preview to the marks; until then the stored marks stay as they were. Text takes
 * another path: the press opens a preview that outlives the release, typing fills it, and
 * endTyping adds or drops it. While no tool is chosen and no mark exists, the pointer changes the
 * selection instead. Methods that can end the session return an outcome for the window to carry
 * out.
 */
#include "core/annotate/editor.h"

#include <algorithm>
#include <cmath>

namespace scrollcap::annotate {
namespace {

// Kinds that collect every point of the drag; other dragged kinds are given by their first and
// last point.
bool path(tool kind) { return kind == tool::pen || kind == tool::marker; }

// A drag that ended where it began draws nothing, except a dot of the pen.
bool worthKeeping(const mark& m) {
  if (path(m.kind)) return !m.points.empty();
  const point a = m.points.front(), b = m.points.back();
  // A line needs length, a box needs both sides: a drag 50 across and 1 down is kept as a line but
  // dropped as a rectangle.
  if (m.kind == tool::line || m.kind == tool::arrow) return std::hypot(b.x - a.x, b.y - a.y) >= 2;
  return std::abs(b.x - a.x) >= 2 && std::abs(b.y - a.y) >= 2;
}

// The eight handles of a screen rectangle, clockwise from the top left corner.
Point rectHandle(Rect r, int h) {
  const int mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
  const Point at[8] = {{r.x0, r.y0}, {mx, r.y0}, {r.x1, r.y0}, {r.x1, my},
                       {r.x1, r.y1}, {mx, r.y1}, {r.x0, r.y1}, {r.x0, my}};
  // The mask wraps an index outside 0 to 7 instead of reading past the array.
  return at[h & 7];
}

// The last code point of UTF-8 text removed.
void dropLastCharacter(std::string& text) {
  if (text.empty()) return;
  // Bytes of the form 10xxxxxx continue a character, so the loop steps back over them to its first
  // byte. For "é", stored as C3 A9, it goes from A9 to C3 and erases both.
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.erase(at);
}

}  // namespace

editor::editor(Rect selection, Rect limit, unsigned dpi) : tools_(dpi), selection_(selection), limit_(limit) {}

// Four pixels at 96 dpi, growing with the screen's scale: 6 at 144 dpi.
double editor::tolerance() const { return 4.0 * tools_.dpi() / 96; }

void editor::chooseTool(tool kind) {
  // Text in progress is kept as a mark before the tool changes.
  endTyping(true);
  tools_.current = kind;
  toolChosen_ = true;
  // Without this, the next colour or width meant for the new tool would also change the mark that
  // was selected.
  marks_.select(std::nullopt);
}

void editor::chooseColour(int index) {
  tools_.colour = std::clamp(index, 0, static_cast<int>(markColours.size()) - 1);
  const std::uint32_t colour = markColours[static_cast<std::size_t>(tools_.colour)];
  // Text still being typed is not in the marks yet, so its preview is recoloured directly.
  if (typing_) preview_->colour = colour;
  if (const auto s = marks_.selected()) {
    mark m = marks_.marks()[*s];
    m.colour = colour;
    marks_.replace(*s, m);
  }
}

void editor::chooseWidth(int step) {
  tools_.widthStep = std::clamp(step, 0, 2);
  if (const auto s = marks_.selected()) {
    // A copy of the toolbox set to the mark's kind gives the width for that kind, while the tool
    // in hand stays as it is.
    toolbox of = tools_;
    of.current = marks_.marks()[*s].kind;
    mark m = marks_.marks()[*s];
    m.width = of.width();
    marks_.replace(*s, m);
  }
}

void editor::wheel(int notches) {
  if (const auto s = marks_.selected(); s && marks_.marks()[*s].kind == tool::text) {
    toolbox of = tools_;
    of.current = tool::text;
    of.wheel(notches);
    // The new size is kept for the next text too, but the current tool is not switched to text.
    tools_.textStep = of.textStep;
    mark m = marks_.marks()[*s];
    m.textSize = of.textSize();
    // Measured before the replace, so the stored mark never carries the box of its former size.
    if (measureText) measureText(m);
    marks_.replace(*s, m);
    return;
  }
  if (marks_.selected()) {
    toolbox of = tools_;
    of.current = marks_.marks()[*marks_.selected()].kind;
    of.wheel(notches);
    // Only the width step is taken from the copy; chooseWidth clamps it, remembers it and changes
    // the mark.
    chooseWidth(of.widthStep);
    return;
  }
  tools_.wheel(notches);
  if (typing_) preview_->textSize = tools_.textSize();
}

std::optional<int> editor::handleUnder(point at) const {
  const auto s = marks_.selected();
  if (!s) return std::nullopt;
  const mark& m = marks_.marks()[*s];
  for (int h = 0; h < handleCount(m); ++h) {
    const point p = handlePoint(m, h);
    // The first match wins, so where handles of a tiny mark overlap, the lowest number is taken.
    // The reach is 6 pixels at 96 dpi.
    if (std::hypot(p.x - at.x, p.y - at.y) <= tolerance() + 2) return h;
  }
  return std::nullopt;
}

std::optional<int> editor::selectionHandleUnder(Point screen) const {
  const int reach = static_cast<int>(std::lround(tolerance())) + 2;
  for (int h = 0; h < 8; ++h) {
    const Point p = rectHandle(selection_, h);
    if (std::abs(p.x - screen.x) <= reach && std::abs(p.y - screen.y) <= reach) return h;
  }
  return std::nullopt;
}

void editor::press(point at, Point screen, bool shift) {
  (void)shift;
  // Comes before the adjusting() test: text kept here becomes a mark.
  endTyping(true);
  gesture_ = gesture::none;
  if (adjusting()) {
    // Handles are tried before the inside, since their reach extends into the selection and a
    // press there would otherwise move it.
    if (const auto h = selectionHandleUnder(screen)) {
      gesture_ = gesture::resizingSelection, handle_ = *h;
    } else if (selection_.contains(screen)) {
      gesture_ = gesture::movingSelection;
    }
    screenFrom_ = screen, selectionFrom_ = selection_;
    return;
  }
  // The selected mark's handles come before any mark's body, so a handle lying over another mark
  // still resizes.
  if (const auto h = handleUnder(at)) {
    gesture_ = gesture::resizing, handle_ = *h, changing_ = marks_.selected();
    preview_ = marks_.marks()[*changing_];
    return;
  }
  // A mark under the pointer is picked up even with a tool in hand; drawing starts only on a free
  // spot.
  if (const auto hit = marks_.hit(at, tolerance())) {
    marks_.select(hit);
    gesture_ = gesture::moving, changing_ = hit, from_ = at;
    preview_ = marks_.marks()[*hit];
    return;
  }
  marks_.select(std::nullopt);
  if (!toolChosen_) return;
  // A number is placed at once by the press, with no drag and no preview.
  if (tools_.current == tool::number) {
    marks_.add(tools_.begin(at));
  } else if (tools_.current == tool::text) {
    preview_ = tools_.begin(at);
    typing_ = true;
  } else {
    preview_ = tools_.begin(at);
    gesture_ = gesture::drawing, from_ = at;
  }
}

void editor::drag(point at, Point screen, bool shift) {
  switch (gesture_) {
    case gesture::none: break;
    case gesture::drawing:
      if (path(preview_->kind)) {
        // A pointer resting on one spot adds no repeated points to the stroke.
        if (preview_->points.back() != at) preview_->points.push_back(at);
      } else {
        preview_->points.back() = shift ? constrained(preview_->kind, preview_->points.front(), at) : at;
      }
      break;
    // Worked out from the stored mark and the whole distance since the press, not from the last
    // preview, so steps do not add up: drags 5 and then 10 pixels from the start give offsets of 5
    // and 10, not 15. The selection gestures start from `selectionFrom_` for the same reason.
    case gesture::moving: preview_ = moved(marks_.marks()[*changing_], at.x - from_.x, at.y - from_.y); break;
    case gesture::resizing: preview_ = resized(marks_.marks()[*changing_], handle_, at); break;
    case gesture::movingSelection:
      selection_ = nudged(selectionFrom_, screen.x - screenFrom_.x, screen.y - screenFrom_.y, false, false, limit_);
      break;
    case gesture::resizingSelection: selection_ = resizedRect(selectionFrom_, handle_, screen, limit_); break;
  }
}

void editor::release(point at, Point screen, bool shift) {
  // The release point counts as a last drag, so the shape ends where the button came up.
  drag(at, screen, shift);
  const gesture was = gesture_;
  gesture_ = gesture::none;
  if (was == gesture::drawing && worthKeeping(*preview_)) marks_.add(std::move(*preview_));
  if ((was == gesture::moving || was == gesture::resizing) && preview_) {
    const std::size_t index = *changing_;
    marks_.replace(index, std::move(*preview_));  // a click that moved nothing is no step
    marks_.select(index);
  }
  // After a press that opened a text the gesture is none, so its preview survives this release and
  // typing can go on.
  if (was != gesture::none && !typing_) preview_.reset(), changing_.reset();
}

editorOutcome editor::doubleClick(point at) {
  if (typing_) return editorOutcome::none;
  // `at` is in picture pixels, so the picture runs from 0 up to, but not including, the
  // selection's width and height.
  const bool inside = at.x >= 0 && at.y >= 0 && at.x < selection_.width() && at.y < selection_.height();
  return inside ? editorOutcome::finish : editorOutcome::none;
}

editorOutcome editor::rightClick() {
  // Never a deletion: it only drops what is half done, or goes back to picking when there
  // is nothing to lose.
  if (gesture_ != gesture::none || typing_) {
    gesture_ = gesture::none, typing_ = false;
    preview_.reset(), changing_.reset();
    return editorOutcome::none;
  }
  return marks_.empty() ? editorOutcome::repick : editorOutcome::none;
}

editorOutcome editor::key(unsigned vk, bool ctrl, bool shift) {
  using namespace editorKeys;
  // While typing, every key ends here, so letters and arrows neither choose tools nor move marks;
  // the characters themselves arrive through type().
  if (typing_) {
    if (vk == enter && shift) preview_->text += '\n';
    else if (vk == enter) endTyping(true);
    else if (vk == escape) endTyping(false);
    else if (vk == backspace) dropLastCharacter(preview_->text);
    return editorOutcome::none;
  }
  if (ctrl) {
    if (vk == 'Z' && shift) marks_.redo();
    else if (vk == 'Z') marks_.undo();
    else if (vk == 'Y') marks_.redo();
    else if (vk == 'C') return editorOutcome::copy;
    else if (vk == 'S') return editorOutcome::save;
    else if (vk == 'T') return editorOutcome::pin;
  }
  if (vk == enter) return editorOutcome::finish;
  if (vk == escape) return editorOutcome::cancel;
  if ((vk == del || vk == backspace) && marks_.selected()) marks_.remove(*marks_.selected());
  // Relies on the four arrow codes being consecutive, left 0x25 to down 0x28.
  if (vk >= left && vk <= down) {
    const int dx = vk == left ? -1 : vk == right ? 1 : 0, dy = vk == up ? -1 : vk == down ? 1 : 0;
    // A selected mark moves by 1 pixel, or 10 with Ctrl. With none selected, the arrows reach the
    // selection only while it can still be adjusted.
    if (const auto s = marks_.selected()) {
      const int step = ctrl ? 10 : 1;
      marks_.replace(*s, moved(marks_.marks()[*s], dx * step, dy * step));
    } else if (adjusting()) {
      selection_ = nudged(selection_, dx, dy, shift, ctrl, limit_);
    }
  }
  // Ctrl is excluded so that Ctrl+C or Ctrl+S does not also choose a tool.
  if (!ctrl && vk >= 'A' && vk <= 'Z')
    if (const toolInfo* t = toolForKey(static_cast<char>(vk))) chooseTool(t->kind);
  return editorOutcome::none;
}

void editor::type(const std::string& text) {
  if (!typing_) return;
  // Control characters such as carriage return and backspace are dropped, as key() deals with
  // those keys. The cast matters: where char is signed, the bytes of non-ASCII UTF-8 are negative
  // and would be dropped as well.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\n') preview_->text += c;
}

// Does nothing when no text is open, so callers need not check. Empty text leaves no mark even
// when `keep` is true.
void editor::endTyping(bool keep) {
  if (!typing_) return;
  typing_ = false;
  if (keep && !preview_->text.empty()) {
    if (measureText) measureText(*preview_);
    marks_.add(std::move(*preview_));
  }
  preview_.reset();
}

}  // namespace scrollcap::annotate
