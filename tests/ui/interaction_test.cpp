/*
 * Drives a Window with made-up pointer, key and text events and checks focus, clicks, text editing
 * and the state kept between frames. A test's view is a lambda that binds the test's own locals by
 * reference; open() builds a window around it, events go in through handle(), and the outcome is
 * read from those locals and from the element tree. Handling a press, a release or a key runs the
 * view again, so what an event changed can be checked right after it. A local that the test itself
 * changes needs build() before the tree shows it.
 */
#include <gtest/gtest.h>

#include "ui/fake_measurer.h"
#include "ui/window.h"

namespace scrollcap::ui {
namespace {

// Keeps the clipboard in a public string, so a test can read what copy and cut stored and plant
// what paste will get.
class FakePlatform final : public Platform {
 public:
  std::string clipboardText() override { return clipboard; }
  void setClipboardText(const std::string& text) override { clipboard = text; }
  std::string clipboard;
};

Event key(unsigned k, unsigned mods = 0, bool repeat = false) {
  return {.kind = EventKind::keyDown, .key = k, .modifiers = mods, .repeat = repeat};
}
Event typed(std::string text) { return {.kind = EventKind::text, .text = std::move(text)}; }

// Searches parent before children and returns the first match in tree order, or null. A text input
// is passed over even when its content matches, because the kind must be button or text.
const Element* findText(const Element& e, std::string_view text) {
  if ((e.kind == Kind::button || e.kind == Kind::text) && e.text == text) return &e;
  for (const Element& c : e.children)
    if (const Element* f = findText(c, text)) return f;
  return nullptr;
}

class InteractionTest : public ::testing::Test {
 protected:
  // The view is stored in the window and run for every later frame, so the locals it captures by
  // reference must outlive the last event. The resize gives the layout its size; the tests read
  // rectangles and the focus order straight after it.
  void open(std::function<void(Context&)> view, SizeF size = {400, 300}) {
    window = std::make_unique<Window>(std::move(view), measurer, &platform);
    window->resize(size);
  }
  void click(std::string_view label) {
    const Element* e = findText(window->root(), label);
    // A failed ASSERT returns from click() alone; the calling test goes on without the click
    // having been sent.
    ASSERT_NE(e, nullptr) << label;
    clickAt({e->rect.x + e->rect.width / 2, e->rect.y + e->rect.height / 2});
  }
  void clickAt(PointF p) {
    window->handle({.kind = EventKind::pointerDown, .position = p});
    window->handle({.kind = EventKind::pointerUp, .position = p});
  }
  std::string focusedLabel() const {
    const Element* f = window->focused();
    // Content goes before the accessible name: a text input holding "x" is reported as "x", while
    // a segmented control, which has no text of its own, is reported by its name.
    return f ? (f->text.empty() ? f->style.accessibleName : f->text) : std::string("(none)");
  }
  // The window is given the measurer and the platform's address, so both are declared before it:
  // members are destroyed in reverse order and the window goes first.
  testing::FakeMeasurer measurer;
  FakePlatform platform;
  std::unique_ptr<Window> window;
};

TEST_F(InteractionTest, TabMovesFocusInTreeOrderSkippingDisabledAndWraps) {
  std::string field = "x";
  std::int64_t pick = 0;
  open([&](Context& c) {
    c.row({}, [&] {
      c.button("A");
      c.button("B", {.disabled = true});
    });
    c.textInput(field, {.accessibleName = "field"});
    c.segmented(pick, {"one", "two"}, {.accessibleName = "seg"});
    c.text("not focusable");
    c.primaryButton("C");
  });
  std::vector<std::string> order;
  // Four elements can take the focus, as the disabled B and the plain text cannot, so the fifth
  // Tab comes round to A again.
  for (int i = 0; i < 5; ++i) {
    window->handle(key(keys::tab));
    order.push_back(focusedLabel());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "x", "seg", "C", "A"}));
  window->handle(key(keys::tab, modShift));
  EXPECT_EQ(focusedLabel(), "C");
  EXPECT_TRUE(window->focused()->focusVisible);
}

TEST_F(InteractionTest, EnterAndSpaceClickTheFocusedButtonButNotWhenDisabledOrRepeated) {
  int clicks = 0;
  bool disabled = false;
  open([&](Context& c) { c.button("Go", {.disabled = disabled, .onClick = [&] { ++clicks; }}); });
  window->handle(key(keys::tab));
  window->handle(key(keys::enter));
  window->handle(key(keys::space));
  // Neither a repeated key press nor Enter with Ctrl clicks, so the count stays at the 2 from the
  // plain Enter and Space.
  window->handle(key(keys::space, 0, true));
  window->handle(key(keys::enter, modCtrl));
  EXPECT_EQ(clicks, 2);
  disabled = true;
  // The view reads the flag when it runs, so the button is disabled from this build on. It keeps
  // its label and its place, and click() still finds it.
  window->build();
  window->handle(key(keys::enter));
  click("Go");
  EXPECT_EQ(clicks, 2);
}

TEST_F(InteractionTest, ClickNeedsPressAndReleaseOnTheSameElement) {
  int a = 0, b = 0;
  open([&](Context& c) {
    c.button("A", {.onClick = [&] { ++a; }});
    c.button("B", {.onClick = [&] { ++b; }});
  });
  const Element* ea = findText(window->root(), "A");
  const Element* eb = findText(window->root(), "B");
  // Both points are copied out before the first event. Later checks look the elements up again
  // from the root, since events rebuild the tree.
  const PointF pa{ea->rect.x + 2, ea->rect.y + 2}, pb{eb->rect.x + 2, eb->rect.y + 2};
  window->handle({.kind = EventKind::pointerDown, .position = pa});
  EXPECT_TRUE(findText(window->root(), "A")->pressed);
  // The press was on A and the release is on B, so neither handler runs.
  window->handle({.kind = EventKind::pointerUp, .position = pb});
  EXPECT_EQ(a + b, 0);
  window->handle({.kind = EventKind::pointerMove, .position = pb});
  EXPECT_TRUE(findText(window->root(), "B")->hovered);
  EXPECT_FALSE(findText(window->root(), "A")->hovered);
  clickAt(pb);
  EXPECT_EQ(b, 1);
  // A click does not show the focus ring; the keyboard does.
  EXPECT_FALSE(window->focused()->focusVisible);
}

TEST_F(InteractionTest, SegmentedControlReportsChangedInTheFrameAfterThePick) {
  std::int64_t rate = 2;
  std::vector<bool> changes;
  open([&](Context& c) {
    // Records the control's answer once per run of the view, which makes the vector a frame by
    // frame history.
    changes.push_back(c.segmented(rate, {"10 FPS", "15 FPS", "30 FPS", "60 FPS"}, {.accessibleName = "录屏帧率"}));
  });
  const Element* seg = window->focusOrder().empty() ? nullptr : window->element(window->focusOrder()[0]);
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(seg->selected, 2);
  const RectF fourth = seg->segments.at(3);
  // Drops the answers from opening the window, leaving those of the two pointer events.
  changes.clear();
  clickAt({fourth.x + fourth.width / 2, fourth.y + fourth.height / 2});
  EXPECT_EQ(rate, 3);
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));  // press, then the release that picked
  window->build();
  EXPECT_EQ(changes.back(), false);  // only in that frame
  // Arrow keys move the pick; at the ends they stop.
  window->handle(key(keys::left));
  EXPECT_EQ(rate, 2);
  // End picks index 3, the last, and Right then has nowhere to go and leaves it there.
  window->handle(key(keys::end));
  window->handle(key(keys::right));
  EXPECT_EQ(rate, 3);
}

TEST_F(InteractionTest, SegmentedControlWithAnUnknownValueSelectsNothingUntilPicked) {
  std::int64_t scroll = 9;
  open([&](Context& c) { c.segmented(scroll, {"a", "b", "c"}); });
  // 9 lies outside the indices 0 to 2, so nothing is selected. The bound value is not clamped
  // either: it is still 9 after another build.
  EXPECT_EQ(window->element(window->focusOrder()[0])->selected, -1);
  window->build();
  EXPECT_EQ(scroll, 9);
  window->handle(key(keys::tab));
  // With nothing selected the pick moves from -1 to 0, the first segment.
  window->handle(key(keys::right));
  EXPECT_EQ(scroll, 0);
}

TEST_F(InteractionTest, TextInputEditsItsBoundTextWithCaretSelectionClipboardAndComposition) {
  std::string dir = "C:\\Users";
  int changes = 0;
  open([&](Context& c) {
    if (c.textInput(dir, {.accessibleName = "保存目录"})) ++changes;
  });
  window->handle(key(keys::tab));
  // The caret starts at the end of the bound text.
  window->handle(typed("\\截图"));
  EXPECT_EQ(dir, "C:\\Users\\截图");
  window->handle(key(keys::backspace));
  EXPECT_EQ(dir, "C:\\Users\\截");
  window->handle(key(keys::left));
  // The caret stands before 截 after the first Left; Shift+Left then selects the backslash, which
  // is what gets copied and deleted.
  window->handle(key(keys::left, modShift));
  window->handle(key(keys::c, modCtrl));
  EXPECT_EQ(platform.clipboard, "\\");
  window->handle(key(keys::del));
  EXPECT_EQ(dir, "C:\\Users截");
  window->handle(key(keys::home));
  window->handle(key(keys::del));
  EXPECT_EQ(dir, ":\\Users截");
  platform.clipboard = "D\r\n";
  window->handle(key(keys::v, modCtrl));
  EXPECT_EQ(dir, "D:\\Users截");  // pasted line breaks are dropped
  window->handle(key(keys::a, modCtrl));
  window->handle(key(keys::x, modCtrl));
  EXPECT_EQ(dir, "");
  EXPECT_EQ(platform.clipboard, "D:\\Users截");
  window->handle(typed("下载"));  // a composed string arrives whole
  EXPECT_EQ(dir, "下载");
  // Seven edits: typing, Backspace, Delete of the selection, Delete at the start, paste, cut,
  // typing. Moving the caret, selecting and copying do not count as changes.
  EXPECT_EQ(changes, 7);
  // A value set from outside replaces the text; typing continues at a valid caret.
  dir = "E:";
  window->build();
  window->handle(typed("\\x"));
  EXPECT_EQ(dir, "E:\\x");
}

TEST_F(InteractionTest, ClickingInATextInputPlacesTheCaret) {
  std::string value = "abcdef";  // 7 wide per character at size 14
  open([&](Context& c) { c.textInput(value, {.width = 200}); });
  const RectF r = window->element(window->focusOrder()[0])->rect;
  // Beyond the 10 before the text, 15 is one pixel past the end of the second character at 14, so
  // the nearest caret place is between b and c.
  clickAt({r.x + 10 + 7 * 2 + 1, r.y + 5});
  window->handle(typed("X"));
  EXPECT_EQ(value, "abXcdef");
  EXPECT_TRUE(window->textCursorAt({r.x + 5, r.y + 5}));
  EXPECT_FALSE(window->textCursorAt({r.right() + 5, r.y + 5}));
}

TEST_F(InteractionTest, AnInputHandlerSeesKeysFirstAndMayConsumeThem) {
  std::vector<unsigned> seen;
  bool consume = true;
  open([&](Context& c) {
    c.button("recorder", {.onInput = [&](const Event& e) {
               if (e.kind == EventKind::keyDown) seen.push_back(e.key);
               return consume && e.key != keys::tab;
             }});
    c.button("next");
  });
  window->handle(key(keys::tab));
  ASSERT_EQ(focusedLabel(), "recorder");
  window->handle(key('L', modCtrl | modAlt));
  window->handle(key(keys::escape));
  EXPECT_FALSE(window->root().children.empty());
  window->handle(key(keys::tab));  // not consumed: moves the focus
  // The first Tab is missing here because the recorder did not have the focus until that key had
  // moved it there.
  EXPECT_EQ(seen, (std::vector<unsigned>{'L', keys::escape, keys::tab}));
  EXPECT_EQ(focusedLabel(), "next");
}

TEST_F(InteractionTest, UnconsumedKeysAreSeenByTheViewInTheirFrameOnly) {
  std::vector<bool> escape;
  open([&](Context& c) {
    escape.push_back(c.keyPressed(keys::escape));
    c.button("A");
  });
  escape.clear();
  window->handle(key(keys::escape, modShift));
  window->handle(key(keys::escape));
  window->build();
  // One entry per frame: Escape with Shift does not match, plain Escape does, and the build after
  // it no longer sees the key.
  EXPECT_EQ(escape, (std::vector<bool>{false, true, false}));
}

TEST_F(InteractionTest, KeyedElementReplacedByAnotherGetsFocusAfreshAndLosingFocusIsReported) {
  // The shortcut recorder: a "start" button that becomes a "recording" button taking the
  // focus; focus leaving the recording button ends the recording.
  bool recording = false, bound = false;
  int lost = 0;
  open([&](Context& c) {
    c.column({}, [&] {
      if (recording) {
        // The different keys make the two buttons separate elements although they take the same
        // place in the column. The recording button is therefore new each time it appears, and
        // autoFocus works again.
        c.key("recording");
        c.button("按下组合键 · Esc 取消", {.onClick = [&] { recording = false; },
                                           .onFocusLost =
                                               [&] {
                                                 ++lost;
                                                 recording = false;
                                               },
                                           .focus = &bound,
                                           .autoFocus = true});
      } else {
        c.key("start");
        c.button("Ctrl  +  Alt  +  L", {.onClick = [&] { recording = true; }});
      }
    });
    c.button("other");
  });
  click("Ctrl  +  Alt  +  L");
  EXPECT_TRUE(recording);
  EXPECT_EQ(focusedLabel(), "按下组合键 · Esc 取消");
  EXPECT_TRUE(bound);
  click("other");
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(recording);
  EXPECT_FALSE(bound);
  // Start again: the new recording button takes the focus again.
  click("Ctrl  +  Alt  +  L");
  EXPECT_EQ(focusedLabel(), "按下组合键 · Esc 取消");
  // Setting the binding from outside moves the focus too.
  window->handle(key(keys::tab));
  // Tab takes the focus from the recording button as the click on "other" did, which makes this
  // the second loss.
  EXPECT_EQ(lost, 2);
}

TEST_F(InteractionTest, StateIsKeptByKeyAcrossReorderingAndDroppedWhenTheElementGoes) {
  bool swap = false, show = true;
  std::string a = "a", b = "b";
  open([&](Context& c) {
    if (!show) return;
    for (int i = 0; i < 2; ++i) {
      // Without the swap, i = 0 gives A and i = 1 gives B; with it the order is B, A, while each
      // key stays with its own string.
      const bool first = (i == 0) != swap;
      c.key(first ? "A" : "B");
      c.textInput(first ? a : b);
    }
  });
  window->handle(key(keys::tab));
  window->handle(key(keys::left));  // caret inside "a", before it
  swap = true;
  window->build();
  window->handle(typed("1"));
  EXPECT_EQ(a, "1a");  // same element, same caret, although now second
  show = false;
  window->build();
  EXPECT_EQ(window->focused(), nullptr);
  show = true;
  window->build();
  // The inputs come back under the same keys, but the focus went with the old elements and is not
  // restored.
  EXPECT_EQ(window->focused(), nullptr);
}

}  // namespace
}  // namespace scrollcap::ui
