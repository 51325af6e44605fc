#pragma once
// A toolkit window: the view function builds the element tree anew on every frame; the
// window keeps what must survive (focus, hover, scroll positions, text being edited),
// keyed by element identity, and routes input to the elements of the last frame.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <type_traits>
#include <vector>

#include "ui/draw.h"
#include "ui/element.h"
#include "ui/layout.h"
#include "ui/text_edit.h"
#include "ui/theme.h"

namespace scrollcap::ui {

// What a window needs from the desktop besides drawing.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::string clipboardText() = 0;
  virtual void setClipboardText(const std::string& text) = 0;
};

class Window;

// The builder a view function gets.
class Context {
 public:
  const Theme& theme() const;
  void setTheme(const Theme& theme);
  // Set while Windows asks for high contrast: the view draws with these colours only.
  const std::optional<SystemColors>& systemColors() const;

  // Containers: `body` adds the children.
  void column(const Style& style, const std::function<void()>& body = {});
  void row(const Style& style, const std::function<void()>& body = {});
  void box(const Style& style, const std::function<void()>& body = {});
  void scroll(const Style& style, const std::function<void()>& body = {});
  // A caption above its content.
  void field(const std::string& caption, const Style& style, const std::function<void()>& body = {});

  void text(const std::string& text, const Style& style = {});
  void icon(const Icon& icon, const Style& style = {});
  void button(const std::string& label, const Style& style = {});
  void primaryButton(const std::string& label, const Style& style = {});
  void divider(const Style& style = {});
  void spacer(const Style& style = {});
  // Mutually exclusive options bound to `index`; true when the user changed it this frame.
  bool segmented(std::int64_t& index, const std::vector<std::string>& options, const Style& style = {});
  // The same for a setting whose values are the option indexes.
  template <class E>
  requires std::is_enum_v<E>
  bool segmented(E& value, const std::vector<std::string>& options, const Style& style = {}) {
    auto index = static_cast<std::int64_t>(value);
    const bool changed = segmented(index, options, style);
    value = static_cast<E>(index);
    return changed;
  }
  // A one-line text field bound to `value`; true when the user changed it this frame.
  bool textInput(std::string& value, const Style& style = {});

  // The stable identity of the next element.
  void key(const std::string& key);
  // A key pressed in this frame that no element consumed.
  bool keyPressed(unsigned key, unsigned modifiers = 0) const;

 private:
  friend class Window;
  explicit Context(Window& window) : window_(window) {}
  Element& add(Kind kind, const Style& style, std::string text = {});
  void nest(Element& element, const std::function<void()>& body);

  Window& window_;
  std::vector<Element*> stack_;
  std::string pendingKey_;
};

class Window {
 public:
  using View = std::function<void(Context&)>;

  Window(View view, TextMeasurer& measurer, Platform* platform = nullptr);

  void resize(SizeF size);
  // High contrast on (the system's colours) or off; the next build uses it.
  void setSystemColors(std::optional<SystemColors> colors) { systemColors_ = std::move(colors); }
  SizeF size() const { return size_; }
  // Runs the view and lays the tree out.
  void build();
  const Element& root() const { return root_; }
  const Theme& theme() const { return theme_; }
  std::vector<DrawCommand> paint();

  // Routes one input event; true when the window should be painted again.
  bool handle(const Event& event);
  // Whether the last key event was used by an element (an input handler, focus movement,
  // a widget) rather than left to the view and the system.
  bool keyConsumed() const { return keyConsumed_; }
  void focusNext(bool backwards);
  // What a screen reader's default action does: the click of a button, the pick of option
  // `option` of a choice. False when the element is gone or disabled.
  bool invoke(ElementId id, int option = -1);
  // Keyboard focus to an element, as a screen reader asks; false when it cannot take it.
  bool focusElement(ElementId id);
  // Counts the frames built, so that a host sees when the tree changed.
  std::uint64_t frames() const { return frames_; }
  // Element queries on the last frame.
  const Element* element(ElementId id) const;
  const Element* focused() const { return element(focus_); }
  const std::vector<ElementId>& focusOrder() const { return focusOrder_; }
  const Element* hit(PointF p) const;
  const Element* hovered() const { return element(hover_); }
  std::string tooltip() const;
  bool textCursorAt(PointF p) const;
  // The caret of the focused text input, for placing the input method's window.
  std::optional<RectF> caretRect() const;

 private:
  friend class Context;
  struct WidgetState {
    float scroll = 0;
    std::optional<int> pick;
    TextEdit edit;
    bool editInitialised = false;
    bool edited = false;
    float textScroll = 0;
    bool focusWritten = false;
  };

  ElementId childId(const Element& parent, const std::string& key) const;
  void index(Element& e);
  void runView();
  void settleFocus();
  void layOut();
  void forgetGone();
  void setFocus(ElementId id, bool visible);
  int optionAt(const Element& e, PointF p) const;
  bool activate(const Element& e, int option);
  bool keyOnFocused(const Event& e);
  std::size_t caretFromX(const Element& e, float x);
  void revealCaret(Element& e);
  bool revealFocused();

  View view_;
  TextMeasurer& measurer_;
  Platform* platform_;
  Theme theme_;
  std::optional<SystemColors> systemColors_;
  SizeF size_{};
  Element root_;
  std::unordered_map<ElementId, WidgetState> states_;
  std::unordered_map<ElementId, Element*> byId_;
  std::unordered_set<ElementId> previousIds_;
  std::vector<ElementId> focusOrder_;
  std::vector<std::pair<ElementId, bool*>> bindings_;
  std::optional<ElementId> requestedFocus_;
  std::vector<Event> frameKeys_;
  ElementId focus_ = 0, hover_ = 0, pressed_ = 0;
  bool focusVisible_ = false;
  bool revealFocus_ = false;  // the keyboard moved the focus: scroll it into view
  std::uint64_t frames_ = 0;
  bool built_ = false;
  bool keyConsumed_ = false;
};

}  // namespace scrollcap::ui
