/*
 * Keeps a window's interface by building its element tree anew. The view fills the tree through
 * Context, then the focus is settled, the tree laid out and the state of vanished elements
 * dropped. What must outlive a frame sits in states_ under the element's id. handle turns an event
 * into a change there, in the hover, press or focus, or into a callback, and builds again so that
 * the view sees it; paint draws the last tree. Pointers to elements end with the next build, so
 * ids are what is kept.
 */
#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace scrollcap::ui {
namespace {

constexpr float wheelStep = 48;  // logical units a wheel notch scrolls

// One FNV-1a pass that continues from `h`, so a child's id depends on its parent's and is the same
// in each frame with the same keys.
ElementId mix(ElementId h, std::string_view s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool plainKey(const Event& e) { return (e.modifiers & (modCtrl | modAlt | modWin)) == 0; }

}  // namespace

// --- Context ---

const Theme& Context::theme() const { return window_.theme_; }
void Context::setTheme(const Theme& theme) { window_.theme_ = theme; }
const std::optional<SystemColors>& Context::systemColors() const { return window_.systemColors_; }

Element& Context::add(Kind kind, const Style& style, std::string text) {
  Element& parent = *stack_.back();
  const std::string key = std::exchange(pendingKey_, {});
  Element& e = parent.children.emplace_back();
  e.kind = kind;
  e.style = style;
  e.text = std::move(text);
  e.key = key;
  // Without a key the id comes from the place among the siblings, so an element inserted earlier
  // shifts those after it onto one another's state. The prefixes keep a key such as "#0" apart
  // from position 0.
  e.id = window_.childId(parent, key.empty() ? "#" + std::to_string(parent.children.size() - 1) : "k:" + key);
  return e;
}

void Context::nest(Element& element, const std::function<void()>& body) {
  if (!body) return;
  // The pointer holds while `body` runs, since everything added then goes into this element's
  // children, not beside it.
  stack_.push_back(&element);
  body();
  stack_.pop_back();
}

void Context::column(const Style& s, const std::function<void()>& body) { nest(add(Kind::column, s), body); }
void Context::row(const Style& s, const std::function<void()>& body) { nest(add(Kind::row, s), body); }
void Context::box(const Style& s, const std::function<void()>& body) { nest(add(Kind::box, s), body); }
void Context::scroll(const Style& s, const std::function<void()>& body) { nest(add(Kind::scroll, s), body); }
void Context::field(const std::string& caption, const Style& s, const std::function<void()>& body) {
  nest(add(Kind::field, s, caption), body);
}
void Context::text(const std::string& t, const Style& s) { add(Kind::text, s, t); }
// Only the address is kept, so the icon must live as long as the tree.
void Context::icon(const Icon& i, const Style& s) { add(Kind::icon, s).icon = &i; }
void Context::button(const std::string& label, const Style& s) { add(Kind::button, s, label); }
void Context::primaryButton(const std::string& label, const Style& s) { add(Kind::button, s, label).primary = true; }
void Context::divider(const Style& s) { add(Kind::divider, s); }
void Context::spacer(const Style& s) { add(Kind::spacer, s); }
void Context::key(const std::string& k) { pendingKey_ = k; }

// The choice made by click or key waits in the state as `pick`; this call, in the next build,
// moves it into `index`. A disabled control drops it.
bool Context::segmented(std::int64_t& index, const std::vector<std::string>& options, const Style& s) {
  Element& e = add(Kind::segmented, s);
  e.options = options;
  Window::WidgetState& st = window_.states_[e.id];
  bool changed = false;
  if (st.pick && !s.disabled) {
    // A pick counts even when it shows what was shown: a value outside the options is
    // displayed as the first one, and picking that must still set it.
    changed = true;
    index = *st.pick;
  }
  st.pick.reset();
  e.selected = index >= 0 && index < static_cast<std::int64_t>(options.size()) ? static_cast<int>(index) : -1;
  return changed;
}

// Keeps the bound value and the editor's copy equal. After an edit by the user the copy is written
// to `value`; otherwise a difference means the application changed `value`, and that wins.
bool Context::textInput(std::string& value, const Style& s) {
  Element& e = add(Kind::textInput, s);
  Window::WidgetState& st = window_.states_[e.id];
  bool changed = false;
  if (st.edited) {
    changed = value != st.edit.text;
    value = st.edit.text;
    st.edited = false;
  } else if (!st.editInitialised || value != st.edit.text) {
    // Changed from outside (or new): show the bound value with the caret at its end.
    const bool fresh = !st.editInitialised;
    st.edit.text = value;
    // Only a new field puts the caret at the end; one already shown keeps its caret as far as the
    // new text allows.
    if (fresh) st.edit.caret = st.edit.anchor = value.size();
    st.edit.clamp();
    st.editInitialised = true;
  }
  e.text = st.edit.text;
  e.caret = st.edit.caret;
  e.anchor = st.edit.anchor;
  e.scrollOffset = st.textScroll;
  return changed;
}

// True only during the build that follows an unclaimed key press, as the list is emptied at the
// end of each build. The modifiers must match exactly.
bool Context::keyPressed(unsigned key, unsigned modifiers) const {
  return std::any_of(window_.frameKeys_.begin(), window_.frameKeys_.end(),
                     [&](const Event& e) { return e.key == key && e.modifiers == modifiers; });
}

// --- Window ---

Window::Window(View view, TextMeasurer& measurer, Platform* platform)
    : view_(std::move(view)), measurer_(measurer), platform_(platform) {}

ElementId Window::childId(const Element& parent, const std::string& key) const {
  // The constant separates the levels: without it, the first child of key "a" would hash like a
  // sibling with key "a#0".
  return mix(parent.id ^ 0x9E3779B97F4A7C15ull, key);
}

void Window::resize(SizeF size) {
  size_ = size;
  build();
}

void Window::index(Element& e) {
  byId_[e.id] = &e;
  if (e.focusable()) focusOrder_.push_back(e.id);
  for (Element& c : e.children) index(c);
}

// The order matters: the view must read frameKeys_ before forgetGone empties it, settleFocus
// compares with the ids of the previous frame before they are replaced, and layout needs the focus
// already decided.
void Window::build() {
  runView();
  settleFocus();
  layOut();
  forgetGone();
  built_ = true;
  ++frames_;
}

// The view makes the frame's tree; every element is then found by its id.
void Window::runView() {
  Element root;
  root.kind = Kind::column;
  root.id = mix(14695981039346656037ull, "root");
  root.style.align = Align::stretch;
  Context ctx(*this);
  ctx.stack_.push_back(&root);
  if (view_) view_(ctx);
  for (Element& c : root.children)
    if (c.style.fill && c.style.grow == 0) c.style.grow = 1;
  root_ = std::move(root);

  byId_.clear();
  focusOrder_.clear();
  index(root_);
}

// New elements that ask for the focus, and focus bindings changed by the application;
// what pointed at elements that are gone is let go.
void Window::settleFocus() {
  // The old bindings are still written to below, so a bound flag must outlive its element by one
  // build.
  const auto previousBindings = std::exchange(bindings_, {});
  for (auto& [id, e] : byId_) {
    WidgetState* st = nullptr;
    if (auto it = states_.find(id); it != states_.end()) st = &it->second;
    // Only in the frame the element appears, or it would pull the focus back at each build.
    if (e->style.autoFocus && e->focusable() && !previousIds_.contains(id)) requestedFocus_ = id;
    if (e->style.focus) {
      const bool written = st && st->focusWritten;
      // The flag is compared with what was last written to it, not with the focus, so only a
      // change by the application counts. If the user moved the focus away, flag and record still
      // agree and nothing is requested.
      if (*e->style.focus != written) {
        if (*e->style.focus && e->focusable()) requestedFocus_ = id;
        else if (!*e->style.focus && focus_ == id) focus_ = 0;
      }
      bindings_.emplace_back(id, e->style.focus);
    }
  }
  // This lookup comes first, since byId_[focus_] on the next line would insert an empty entry for
  // a missing id.
  if (focus_ && !byId_.contains(focus_)) focus_ = 0;
  if (focus_ && !byId_[focus_]->focusable()) focus_ = 0;
  if (requestedFocus_) {
    const ElementId id = *std::exchange(requestedFocus_, std::nullopt);
    if (byId_.contains(id)) {
      focus_ = id;
      focusVisible_ = true;
    }
  }
  // A bound element that is gone has no focus either.
  for (auto& [id, bound] : previousBindings) *bound = false;
  for (auto& [id, bound] : bindings_) {
    *bound = focus_ == id;
    states_[id].focusWritten = *bound;
  }
  if (hover_ && !byId_.contains(hover_)) hover_ = 0;
  if (pressed_ && !byId_.contains(pressed_)) pressed_ = 0;
}

// State that survives the frame goes onto the elements, then layout; scroll offsets and
// carets come back clamped to what now fits.
void Window::layOut() {
  for (auto& [id, e] : byId_) {
    if (auto it = states_.find(id); it != states_.end() && e->kind == Kind::scroll) e->scrollOffset = it->second.scroll;
    e->hovered = id == hover_;
    e->pressed = id == pressed_;
    e->focused = id == focus_;
    e->focusVisible = e->focused && focusVisible_;
  }
  Layout(theme_, measurer_).run(root_, {0, 0, size_.width, size_.height});
  // Revealing needs the positions of the first run and changes scroll offsets, so a second run
  // places the elements anew.
  if (std::exchange(revealFocus_, false) && revealFocused())
    Layout(theme_, measurer_).run(root_, {0, 0, size_.width, size_.height});
  for (auto& [id, e] : byId_) {
    if (e->kind == Kind::scroll) states_[id].scroll = e->scrollOffset;
    if (e->kind == Kind::textInput) revealCaret(*e);
  }
}

// Forgets the state of elements that are gone.
void Window::forgetGone() {
  std::erase_if(states_, [&](const auto& kv) { return !byId_.contains(kv.first); });
  previousIds_.clear();
  for (auto& [id, e] : byId_) previousIds_.insert(id);
  frameKeys_.clear();
}

std::vector<DrawCommand> Window::paint() {
  if (!built_) build();
  return paintTree(root_, theme_, measurer_);
}

const Element* Window::element(ElementId id) const {
  if (!id) return nullptr;
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

namespace {

// The innermost element under `p` that takes input, within the clipping of scroll areas.
const Element* hitIn(const Element& e, PointF p, bool wantScroll) {
  // A point outside an element also rules out its children, which is how a scroll area hides what
  // it has scrolled away. Later siblings are tried first and win where two overlap.
  if (!e.rect.contains(p)) return nullptr;
  for (auto it = e.children.rbegin(); it != e.children.rend(); ++it)
    if (const Element* h = hitIn(*it, p, wantScroll)) return h;
  if (wantScroll) return e.kind == Kind::scroll ? &e : nullptr;
  // Disabled controls can be returned, so callers check style.disabled themselves.
  return e.interactive() || (e.kind == Kind::button || e.kind == Kind::segmented || e.kind == Kind::textInput)
             ? &e
             : nullptr;
}

}  // namespace

const Element* Window::hit(PointF p) const { return hitIn(root_, p, false); }

std::string Window::tooltip() const {
  const Element* e = hovered();
  return e ? e->style.tooltip : std::string();
}

bool Window::textCursorAt(PointF p) const {
  const Element* e = hit(p);
  return e && e->kind == Kind::textInput && !e->style.disabled;
}

std::optional<RectF> Window::caretRect() const {
  const Element* e = focused();
  if (!e || e->kind != Kind::textInput) return std::nullopt;
  // The 10 is the text's inset from the left edge, shared with caretFromX; revealCaret takes off
  // 20 for both sides. They must change together.
  const float x =
      e->rect.x + 10 + measurer_.width(std::string_view(e->text).substr(0, e->caret), e->font) - e->scrollOffset;
  return RectF{x, e->rect.y + (e->rect.height - e->lineHeight) / 2, 1, e->lineHeight};
}

// Callers build afterwards. The callback is copied and runs after focus_ has changed, so it sees
// the new focus and survives a build it may cause itself.
void Window::setFocus(ElementId id, bool visible) {
  focusVisible_ = visible;
  if (focus_ == id) return;
  const Element* old = element(focus_);
  std::function<void()> lost = old ? old->style.onFocusLost : nullptr;
  focus_ = id;
  if (lost) lost();
}

// The scroll areas around the focused element scroll just enough to show it whole (or its
// top, when it is taller than the view). True when one moved.
bool Window::revealFocused() {
  std::vector<Element*> path;
  const std::function<bool(Element&)> find = [&](Element& e) {
    path.push_back(&e);
    if (e.id == focus_) return true;
    for (Element& c : e.children)
      if (find(c)) return true;
    path.pop_back();
    return false;
  };
  if (!focus_ || !find(root_)) return false;
  const RectF target = path.back()->rect;
  bool moved = false;
  for (Element* s : path) {
    if (s->kind != Kind::scroll) continue;
    const float margin = 8, top = target.y - margin, bottom = target.bottom() + margin;
    float offset = s->scrollOffset;
    // For a view from 0 to 100 and a target from 120 to 140, the bottom with margin is 148 and the
    // offset grows by 48. A target from 50 to 250 would ask for 158 and push its top to -116, so
    // the next line allows only 42.
    if (bottom > s->rect.bottom()) offset += bottom - s->rect.bottom();
    if (top - (offset - s->scrollOffset) < s->rect.y) offset = s->scrollOffset - (s->rect.y - top);
    if (offset != s->scrollOffset) {
      s->scrollOffset = offset;
      moved = true;
    }
  }
  return moved;
}

bool Window::invoke(ElementId id, int option) {
  if (!built_) build();
  const Element* e = element(id);
  if (!e || !activate(*e, option)) return false;
  build();
  return true;
}

bool Window::focusElement(ElementId id) {
  if (!built_) build();
  const Element* e = element(id);
  if (!e || !e->focusable()) return false;
  setFocus(id, true);
  revealFocus_ = true;
  build();
  return true;
}

void Window::focusNext(bool backwards) {
  if (focusOrder_.empty()) return;
  auto it = std::find(focusOrder_.begin(), focusOrder_.end(), focus_);
  std::size_t i;
  if (it == focusOrder_.end()) i = backwards ? focusOrder_.size() - 1 : 0;
  else {
    const std::size_t at = static_cast<std::size_t>(it - focusOrder_.begin());
    // Wraps at both ends; adding the size first keeps the unsigned subtraction from going below
    // zero. Of five, going back from 0 gives (0 + 5 - 1) % 5 = 4.
    i = backwards ? (at + focusOrder_.size() - 1) % focusOrder_.size() : (at + 1) % focusOrder_.size();
  }
  setFocus(focusOrder_[i], true);
  revealFocus_ = true;
}

// Measures the text up to each code point boundary and takes the nearest. With boundaries at 0, 8
// and 16, a local position of 11 gives the one at 8; a tie keeps the earlier.
std::size_t Window::caretFromX(const Element& e, float x) {
  const float local = x - (e.rect.x + 10) + e.scrollOffset;
  std::size_t best = 0;
  float bestDistance = std::fabs(local);
  for (std::size_t i = nextBoundary(e.text, 0); i <= e.text.size(); i = nextBoundary(e.text, i)) {
    const float d = std::fabs(measurer_.width(std::string_view(e.text).substr(0, i), e.font) - local);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
    if (i == e.text.size()) break;
  }
  return best;
}

void Window::revealCaret(Element& e) {
  WidgetState& st = states_[e.id];
  const float inner = std::max(0.f, e.rect.width - 20);
  const float caretX = measurer_.width(std::string_view(e.text).substr(0, e.caret), e.font);
  const float full = measurer_.width(e.text, e.font);
  float scroll = st.textScroll;
  if (caretX - scroll > inner) scroll = caretX - inner;
  if (caretX - scroll < 0) scroll = caretX;
  // After the text got shorter, this pulls it back so that no empty room opens on the right. With
  // 100 of room, a full width of 130 allows at most 30 and one of 90 none.
  scroll = std::clamp(scroll, 0.f, std::max(0.f, full - inner));
  st.textScroll = e.scrollOffset = scroll;
}

// The option of a choice under `p`; past the last one's left edge counts as the last.
int Window::optionAt(const Element& e, PointF p) const {
  for (std::size_t i = 0; i < e.segments.size(); ++i)
    if (e.segments[i].contains(p) || (i + 1 == e.segments.size() && p.x >= e.segments[i].x)) return static_cast<int>(i);
  return -1;
}

// A click on `e`, or for a choice the pick of `option`.
bool Window::activate(const Element& e, int option) {
  if (e.style.disabled) return false;
  if (e.kind == Kind::segmented) {
    if (option < 0 || option >= static_cast<int>(e.options.size())) return false;
    // Only noted here; segmented hands it to the bound value in the next build.
    states_[e.id].pick = option;
    return true;
  }
  if (e.style.onClick) {
    // A copy, since the callback may rebuild the tree and destroy `e` with its style while it
    // runs.
    std::function<void()> click = e.style.onClick;
    click();
    return true;
  }
  return false;
}

bool Window::keyOnFocused(const Event& ev) {
  const Element* e = focused();
  if (!e || e->style.disabled) return false;
  const bool shift = ev.modifiers & modShift;
  switch (e->kind) {
    case Kind::button:
      if (plainKey(ev) && !shift && (ev.key == keys::enter || ev.key == keys::space) && !ev.repeat)
        return activate(*e, -1);
      return false;
    case Kind::segmented: {
      if (!plainKey(ev) || e->options.empty()) return false;
      const int last = static_cast<int>(e->options.size()) - 1;
      int to = e->selected;
      if (ev.key == keys::left || ev.key == keys::up) to = std::max(0, e->selected - 1);
      else if (ev.key == keys::right || ev.key == keys::down)
        to = e->selected < 0 ? 0 : std::min(last, e->selected + 1);
      else if (ev.key == keys::home) to = 0;
      else if (ev.key == keys::end) to = last;
      else return false;
      if (to != e->selected) states_[e->id].pick = to;
      return true;
    }
    case Kind::textInput: {
      WidgetState& st = states_[e->id];
      TextEdit& ed = st.edit;
      const bool ctrl = ev.modifiers & modCtrl;
      const TextEdit before = ed;
      if (ev.modifiers & (modAlt | modWin)) return false;
      if (ctrl && ev.key == keys::a) ed.selectAll();
      else if (ctrl && ev.key == keys::c) {
        if (platform_ && ed.hasSelection()) platform_->setClipboardText(ed.selectedText());
      } else if (ctrl && ev.key == keys::x) {
        if (platform_ && ed.hasSelection()) {
          platform_->setClipboardText(ed.selectedText());
          ed.insert({});
        }
      } else if (ctrl && ev.key == keys::v) {
        // Pasting goes through insert, so line breaks are dropped as with typing.
        if (platform_) ed.insert(platform_->clipboardText());
      } else if (ev.key == keys::left && !ctrl) ed.moveLeft(shift);
      else if (ev.key == keys::right && !ctrl) ed.moveRight(shift);
      else if (ev.key == keys::home) ed.moveHome(shift);
      else if (ev.key == keys::end) ed.moveEnd(shift);
      else if (ev.key == keys::backspace && !ctrl) ed.backspace();
      else if (ev.key == keys::del && !ctrl) ed.deleteForward();
      else return false;
      // Marks only changed text, so textInput writes it out in the next build; moving the caret
      // leaves the bound value alone.
      if (ed.text != before.text) st.edited = true;
      return true;
    }
    default: return false;
  }
}

// Returns true for an event that led to a build, the window's first one apart.
bool Window::handle(const Event& ev) {
  if (!built_) build();
  switch (ev.kind) {
    case EventKind::pointerMove: {
      const Element* h = hit(ev.position);
      const ElementId now = h && !h->style.disabled ? h->id : 0;
      bool changed = now != hover_;
      hover_ = now;
      if (pressed_) {
        // Dragging goes by the pressed element, so the selection keeps following the pointer when
        // it leaves the field.
        const Element* p = element(pressed_);
        if (p && p->kind == Kind::textInput) {
          WidgetState& st = states_[p->id];
          st.edit.setCaret(caretFromX(*p, ev.position.x), true);
          changed = true;
        }
      }
      if (changed) build();
      return changed;
    }
    case EventKind::pointerLeave:
      if (!hover_) return false;
      hover_ = 0;
      build();
      return true;
    case EventKind::pointerDown: {
      const Element* h = hit(ev.position);
      if (h && h->style.disabled) h = nullptr;
      pressed_ = h ? h->id : 0;
      setFocus(h && h->focusable() ? h->id : 0, false);
      if (h && h->kind == Kind::textInput) {
        // Looked up again, as onFocusLost may have rebuilt the tree under `h`.
        h = element(pressed_);
        if (h) states_[h->id].edit.setCaret(caretFromX(*h, ev.position.x), ev.modifiers & modShift);
      }
      build();
      return true;
    }
    case EventKind::pointerUp: {
      // Cleared before the click runs. A click counts only when the release is on the element that
      // was pressed.
      const ElementId was = std::exchange(pressed_, 0);
      const Element* h = hit(ev.position);
      if (was && h && h->id == was) activate(*h, optionAt(*h, ev.position));
      build();
      return true;
    }
    case EventKind::wheel: {
      const Element* s = hitIn(root_, ev.position, true);
      if (!s) return false;
      states_[s->id].scroll -= ev.wheelNotches * wheelStep;
      build();
      return true;
    }
    case EventKind::keyUp:
    case EventKind::keyDown: {
      // Taken as consumed until one of the two paths below finds that nobody wanted the key.
      keyConsumed_ = true;
      // onInput comes before Tab and the control's own keys, so it can claim either.
      if (const Element* f = focused(); f && f->style.onInput) {
        std::function<bool(const Event&)> input = f->style.onInput;
        if (input(ev)) {
          build();
          return true;
        }
      }
      if (ev.kind == EventKind::keyUp) {
        keyConsumed_ = false;
        return false;
      }
      if (ev.key == keys::tab && plainKey(ev)) {
        focusNext(ev.modifiers & modShift);
        build();
        return true;
      }
      if (!keyOnFocused(ev)) {
        keyConsumed_ = false;
        // Queued before the build, in which keyPressed can find it.
        frameKeys_.push_back(ev);
      }
      build();
      return true;
    }
    case EventKind::text: {
      const Element* f = focused();
      if (f && f->style.onInput) {
        std::function<bool(const Event&)> input = f->style.onInput;
        if (input(ev)) {
          build();
          return true;
        }
      }
      if (!f || f->kind != Kind::textInput || f->style.disabled) return false;
      WidgetState& st = states_[f->id];
      // Typed characters come in here; keyOnFocused handles only the editing keys.
      st.edit.insert(ev.text);
      st.edited = true;
      build();
      return true;
    }
  }
  return false;
}

}  // namespace scrollcap::ui
