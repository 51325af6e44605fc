/*
 * Runs the selection overlay's state machine without an overlay: a selector gets five made-up
 * windows, is fed scripted events through handle(), and is compared with tables of expected state
 * and effects. A release or Enter can confirm a pick, which handle() stores in result and
 * announces by its finish effect; the finish() method then says whether to complete, refuse or
 * count down. During a countdown, events go to handleCountdown() with the time passed in, so no
 * test waits. Rows that need a selector build their own, so they can't disturb one another.
 */
#include "core/selection/selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrollcap {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

// Left, top, right, bottom, so a width is right minus left: 731 - 700 = 31 for "tiny". Picks are
// clipped to this rectangle.
const Rect screen{0, 0, 1280, 800};
// Topmost first: the editor lies over part of the browser; "tiny" is 31 × 31 and "edge"
// hangs over the bottom-right corner of the screen.
const windowTarget editor{reinterpret_cast<void*>(0x10), {10, 10, 410, 310}, "编辑器"};
// Shares 200..410 by 100..310 with the editor. (300, 200) is in both windows and shows that list
// order decides; (500, 400) is in this one alone.
const windowTarget browser{reinterpret_cast<void*>(0x20), {200, 100, 600, 500}, "浏览器"};
// One pixel under the recording minimum of 32 in both directions, and clear of the other windows,
// so (710, 110) can hit nothing else.
const windowTarget tiny{reinterpret_cast<void*>(0x30), {700, 100, 731, 131}, "tiny"};
const windowTarget square{reinterpret_cast<void*>(0x40), {700, 200, 732, 232}, "square"};
// Only 80 × 100 of this frame is on the screen: 1280 - 1200 by 800 - 700.
const windowTarget edge{reinterpret_cast<void*>(0x50), {1200, 700, 1500, 900}, "edge"};

// Gives a fresh selector before its first event. The list order matters, because the first window
// that contains the cursor wins.
selector start(selectionStyle mode, outputChoice output, bool foreground = false) {
  selector s;
  s.screen = screen;
  s.windows = {editor, browser, tiny, square, edge};
  s.mode = mode;
  s.output = output;
  s.foreground = foreground;
  return s;
}

// One scripted call of handle(). key is 0 except for key events; the cursor goes with every event,
// as Enter and Tab look up the window under it.
struct step {
  overlayEvent event;
  int key;
  Point cursor;
};
step move(int x, int y) { return {overlayEvent::mouseMove, 0, {x, y}}; }
step down(int x, int y) { return {overlayEvent::leftDown, 0, {x, y}}; }
step up(int x, int y) { return {overlayEvent::leftUp, 0, {x, y}}; }
// The default cursor (0, 0) lies outside all five windows, the editor starting at (10, 10). A row
// that wants Enter or Tab to find a window has to pass a position.
step key(int vk, int x = 0, int y = 0) { return {overlayEvent::key, vk, {x, y}}; }
step rightUp(int x, int y) { return {overlayEvent::rightUp, 0, {x, y}}; }
step lost(int x, int y) { return {overlayEvent::captureChanged, 0, {x, y}}; }

// The smallest region pick is 8 × 8: from (10, 10), a release at (18, 18) gives 18 - 10 = 8 and is
// picked, while one at (17, 40) gives 7 and only stays marked. In the region rows Enter confirms
// nothing, whether the drag was small or is still held. A press can also end by Tab, a right click
// or loss of the capture; only the last asks for no releaseCapture, since the capture is already
// gone.
TEST(Selector, TransitionTable) {
  struct Case {
    const char* label;
    selectionStyle mode;
    outputChoice output;
    // Steps before the last only prepare the state, as their effects are overwritten. A row that
    // checks an effect, such as setCapture on a press, must end with that event.
    std::vector<step> steps;
    // After the last step:
    Rect marked;
    bool finish;       // a pick was confirmed by the last step
    selection result;  // what is stored (zero when nothing)
    selectionStyle endMode;
    bool pressed;
    // Effects a row doesn't name keep their default and are still compared, so an unwanted repaint
    // fails too.
    selectorEffects last;  // the last step's effects, compared field by field
  };
  // Equals result as long as no pick was confirmed. Rows that abandon or refuse a drag use it to
  // show that no rectangle is left behind in result.
  const selection none{};
  // clang-format off
  const Case cases[] = {
      {"hover highlights the window under the cursor", windowMode, saveOnly, {move(100, 100)},
       editor.bounds, false, none, windowMode, false, {.repaint = true}},
      {"the topmost of two windows wins", windowMode, saveOnly, {move(300, 200)},
       editor.bounds, false, none, windowMode, false, {.repaint = true}},
      {"the lower window where it is alone", windowMode, saveOnly, {move(500, 400)},
       browser.bounds, false, none, windowMode, false, {.repaint = true}},
      {"moving within the same window repaints nothing", windowMode, saveOnly, {move(100, 100), move(120, 130)},
       editor.bounds, false, none, windowMode, false, {}},
      {"a press captures the mouse", windowMode, saveOnly, {down(100, 100)},
       editor.bounds, false, none, windowMode, true, {.repaint = true, .setCapture = true}},
      {"a second press while pressed does nothing", windowMode, saveOnly, {down(100, 100), down(500, 400)},
       editor.bounds, false, none, windowMode, true, {.repaint = true}},
      {"a click picks the window", windowMode, copyOnly, {down(100, 100), up(100, 100)},
       editor.bounds, true, {editor.bounds, editor, copyOnly}, windowMode, false,
       {.releaseCapture = true, .finish = true}},
      {"the window under the release counts", windowMode, saveOnly, {down(100, 100), up(500, 400)},
       browser.bounds, true, {browser.bounds, browser, saveOnly}, windowMode, false,
       {.releaseCapture = true, .finish = true}},
      {"a click on no window picks nothing", windowMode, saveOnly, {down(900, 600), up(900, 600)},
       {}, false, none, windowMode, false, {.repaint = true, .releaseCapture = true}},
      {"a window off the edge is clipped, its target keeps the whole frame", windowMode, saveOnly,
       {down(1250, 750), up(1250, 750)}, {1200, 700, 1280, 800}, true, {{1200, 700, 1280, 800}, edge, saveOnly},
       windowMode, false, {.releaseCapture = true, .finish = true}},
      {"a release without a press does nothing", windowMode, saveOnly, {move(100, 100), up(100, 100)},
       editor.bounds, false, none, windowMode, false, {}},
      {"Enter picks the window under the cursor", windowMode, saveAndCopy, {key(keyEnter, 500, 400)},
       browser.bounds, true, {browser.bounds, browser, saveAndCopy}, windowMode, false, {.finish = true}},
      {"Enter over no window confirms nothing", windowMode, saveOnly, {key(keyEnter, 900, 600)},
       {}, false, none, windowMode, false, {.repaint = true}},

      {"a drag follows the cursor", regionMode, saveOnly, {down(10, 10), move(50, 40)},
       {10, 10, 50, 40}, false, none, regionMode, true, {.repaint = true}},
      {"a drag of exactly 8 × 8 is picked", regionMode, saveOnly, {down(10, 10), move(18, 18), up(18, 18)},
       {10, 10, 18, 18}, true, {{10, 10, 18, 18}, {}, saveOnly}, regionMode, false,
       {.releaseCapture = true, .finish = true}},
      {"7 pixels wide stays highlighted", regionMode, saveOnly, {down(10, 10), up(17, 40)},
       {10, 10, 17, 40}, false, none, regionMode, false, {.repaint = true, .releaseCapture = true}},
      {"7 pixels high stays highlighted", regionMode, saveOnly, {down(10, 10), up(40, 17)},
       {10, 10, 40, 17}, false, none, regionMode, false, {.repaint = true, .releaseCapture = true}},
      {"Enter after a small drag confirms nothing", regionMode, saveOnly, {down(10, 10), up(17, 40), key(keyEnter)},
       {10, 10, 17, 40}, false, none, regionMode, false, {.repaint = true}},
      {"Enter after a drag that was large enough but not released", regionMode, saveOnly,
       {down(10, 10), move(60, 60), key(keyEnter)}, {10, 10, 60, 60}, false, none, regionMode, true,
       {.repaint = true}},
      {"a backwards drag is put in order", regionMode, saveOnly, {down(100, 100), up(50, 60)},
       {50, 60, 100, 100}, true, {{50, 60, 100, 100}, {}, saveOnly}, regionMode, false,
       {.releaseCapture = true, .finish = true}},
      {"a drag beyond the screen is clipped", regionMode, saveOnly, {down(1270, 790), move(1400, 900), up(1400, 900)},
       {1270, 790, 1280, 800}, true, {{1270, 790, 1280, 800}, {}, saveOnly}, regionMode, false,
       {.releaseCapture = true, .finish = true}},
      {"region mode hovers nothing", regionMode, saveOnly, {move(100, 100)},
       {}, false, none, regionMode, false, {}},
      {"a region pick over a window has no target", regionMode, saveOnly, {down(20, 20), up(60, 60)},
       {20, 20, 60, 60}, true, {{20, 20, 60, 60}, {}, saveOnly}, regionMode, false,
       {.releaseCapture = true, .finish = true}},

      {"Tab during a drag switches to window mode and highlights the window", regionMode, saveOnly,
       {down(10, 10), move(60, 60), key(keyTab, 500, 400)}, browser.bounds, false, none, windowMode, false,
       {.repaint = true, .releaseCapture = true}},
      {"Tab back to region mode clears the highlight", windowMode, saveOnly, {move(100, 100), key(keyTab, 100, 100)},
       {}, false, none, regionMode, false, {.repaint = true}},
      {"a right click abandons a drag", regionMode, saveOnly, {down(10, 10), move(60, 60), rightUp(60, 60)},
       {}, false, none, regionMode, false, {.repaint = true, .releaseCapture = true}},
      {"a right click without a press keeps the window highlight", windowMode, saveOnly, {rightUp(100, 100)},
       editor.bounds, false, none, windowMode, false, {.repaint = true}},
      {"losing the capture abandons a press", regionMode, saveOnly, {down(10, 10), move(60, 60), lost(60, 60)},
       {}, false, none, regionMode, false, {.repaint = true}},
      {"losing the capture without a press does nothing", windowMode, saveOnly, {move(100, 100), lost(500, 400)},
       editor.bounds, false, none, windowMode, false, {}},
      {"Esc closes", windowMode, saveOnly, {move(100, 100), key(keyEscape)},
       editor.bounds, false, none, windowMode, false, {.close = true}},

      {"key 2 chooses copy only", windowMode, saveOnly, {key(0x32)}, {}, false, none, windowMode, false,
       {.repaint = true}},
      {"the output at confirmation is returned", windowMode, saveOnly,
       {key(0x33), key(0x32), down(100, 100), up(100, 100)}, editor.bounds, true, {editor.bounds, editor, copyOnly},
       windowMode, false, {.releaseCapture = true, .finish = true}},
      {"number-pad digits change nothing", windowMode, saveOnly, {key(0x62), key(0x63), down(100, 100), up(100, 100)},
       editor.bounds, true, {editor.bounds, editor, saveOnly}, windowMode, false,
       {.releaseCapture = true, .finish = true}},
      {"a recording's output cannot change", windowMode, videoOutput, {key(0x31), down(100, 100), up(100, 100)},
       editor.bounds, true, {editor.bounds, editor, videoOutput}, windowMode, false,
       {.releaseCapture = true, .finish = true}},
      {"any other key repaints", windowMode, saveOnly, {key('A')}, {}, false, none, windowMode, false,
       {.repaint = true}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    selector s = start(c.mode, c.output);
    selectorEffects e;
    for (const step& st : c.steps) e = s.handle(st.event, st.key, st.cursor);
    EXPECT_EQ(s.marked, c.marked);
    EXPECT_EQ(e.finish, c.finish);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.mode, c.endMode);
    EXPECT_EQ(s.pressed, c.pressed);
    // An invariant checked for every row: dragging may be set only while pressed is, so whatever
    // ends a press must clear both.
    EXPECT_FALSE(s.dragging && !s.pressed);
    EXPECT_EQ(e.repaint, c.last.repaint);
    EXPECT_EQ(e.releaseCapture, c.last.releaseCapture);
    EXPECT_EQ(e.setCapture, c.last.setCapture);
    EXPECT_EQ(e.finish, c.last.finish);
    EXPECT_EQ(e.close, c.last.close);
  }
}

// Only recordings have the 32 × 32 minimum: the 31 × 31 window completes as a screenshot and is
// tooSmall as a recording. The target comes forward for recordings and when foreground is set, and
// a tooSmall pick still answers true, so size plays no part in that question. A region has no
// target to bring.
TEST(Selector, WhatFollowsAConfirmedPick) {
  struct Case {
    const char* label;
    selectionStyle mode;
    outputChoice output;
    bool foreground;
    Point at;
    finishStep step;
    bool forward;
  };
  // clang-format off
  const Case cases[] = {
      {"a screenshot closes and leaves the window where it is", windowMode, saveOnly, false, {100, 100},
       finishStep::complete, false},
      {"a scrollcap brings the window forward", windowMode, saveOnly, true, {100, 100}, finishStep::complete, true},
      {"a scrollcap of a region has no window to bring", regionMode, saveOnly, true, {100, 100},
       finishStep::complete, false},
      {"a recording of a 31 × 31 window is too small", windowMode, videoOutput, false, {710, 110},
       finishStep::tooSmall, true},
      {"a recording of a 32 × 32 window counts down", windowMode, videoOutput, false, {710, 210},
       finishStep::countdown, true},
      {"a screenshot of a 31 × 31 window is fine", windowMode, saveOnly, false, {710, 110}, finishStep::complete,
       false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    selector s = start(c.mode, c.output, c.foreground);
    s.handle(overlayEvent::leftDown, 0, c.at);
    // A region pick of 40 × 40 from the press.
    const auto e = s.handle(overlayEvent::leftUp, 0, c.mode == regionMode ? Point{c.at.x + 40, c.at.y + 40} : c.at);
    // e.finish is the effect of the release, s.finish() the decision that follows. The second
    // judges the pick, so the test stops here if none was confirmed.
    ASSERT_TRUE(e.finish);
    EXPECT_EQ(s.finish(), c.step);
    EXPECT_EQ(s.bringsTargetForward(), c.forward);
  }
  // Recording regions: 31 in either direction is too small.
  struct Region {
    // Size of the drag from (100, 100). All three exceed the 8 × 8 needed for a pick, so the
    // release confirms and a refusal can come only from finish().
    int w, h;
    finishStep step;
  };
  // Here step is the expected decision and hides the struct of that name. Pairing 31 with 40 both
  // ways shows that width and height are each checked.
  for (auto [w, h, step] : {Region{31, 40, finishStep::tooSmall}, Region{40, 31, finishStep::tooSmall},
                            Region{32, 32, finishStep::countdown}}) {
    selector s = start(regionMode, videoOutput);
    s.handle(overlayEvent::leftDown, 0, {100, 100});
    ASSERT_TRUE(s.handle(overlayEvent::leftUp, 0, {100 + w, 100 + h}).finish);
    EXPECT_EQ(s.finish(), step) << w << "×" << h;
  }
  // The text names the minimum itself, so a change of the 32-pixel limit has to change this string
  // as well.
  EXPECT_EQ(recordingTooSmallText(), "录制范围太小，至少需要 32×32 像素");
}

// E flips annotate, and its value at the confirmation goes into result. From off, one press gives
// on and two give off again; with canAnnotate false the press changes nothing but still asks for a
// repaint.
TEST(Selector, ETurnsTheEditorOverForThisScreenshotOnly) {
  struct Case {
    const char* label;
    bool canAnnotate, on;
    int presses;
    bool annotated;
  };
  const Case cases[] = {
      {"off, E once", true, false, 1, true},  {"off, E twice", true, false, 2, false},
      {"on, E once", true, true, 1, false},   {"on, untouched", true, true, 0, true},
      {"a long screenshot or a recording: E does nothing", false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    selector s = start(regionMode, saveOnly, false);
    s.canAnnotate = c.canAnnotate;
    s.annotate = c.on;
    for (int i = 0; i < c.presses; ++i) EXPECT_TRUE(s.handle(overlayEvent::key, keyE, {0, 0}).repaint);
    s.handle(overlayEvent::leftDown, 0, {100, 100});
    ASSERT_TRUE(s.handle(overlayEvent::leftUp, 0, {140, 140}).finish);
    EXPECT_EQ(s.result.annotate, c.annotated);
  }
}

// Esc and a close request cancel, the countdown's timer advances or completes, and other input is
// reported as handled without touching the pick. Another timer and unclassified messages come back
// unhandled.
TEST(Selector, CountdownSwallowsEverythingButEscAndTheTimer) {
  // A fixed start instead of the real clock. Rows add their elapsed time to it, so 2999 ms and 3 s
  // can be told apart exactly.
  const clock::time_point t0{std::chrono::seconds(1000)};
  // Gives a selector that has just begun to count. The click picks the 32 × 32 window, the
  // smallest a recording accepts; the number shown and the deadline are then set by hand.
  auto counting = [&] {
    selector s = start(windowMode, videoOutput);
    s.handle(overlayEvent::leftDown, 0, {710, 210});
    s.handle(overlayEvent::leftUp, 0, {710, 210});
    s.countSeconds = 3;
    s.countdown = t0 + countdownLength;
    return s;
  };
  struct Case {
    const char* label;
    overlayEvent event;
    int key;
    // Tells the countdown's timer from others, as both arrive as overlayEvent::timer. With false,
    // even 5 s elapsed completes nothing.
    bool countdownTimer;
    // The swallowed events come at 1 s, when two seconds remain, yet countSeconds must stay 3:
    // only the timer updates it.
    clock::duration elapsed;
    countdownEffects effects;
    // A repaint is asked for only when this number changes: at 50 ms it is still 3, at 1500 ms the
    // remaining 1.5 s round up to 2.
    int seconds;
  };
  // clang-format off
  const Case cases[] = {
      {"Esc cancels", overlayEvent::key, keyEscape, false, 1s, {.handled = true, .cancel = true}, 3},
      {"Esc as a system key cancels", overlayEvent::systemKey, keyEscape, false, 1s, {.handled = true, .cancel = true},
       3},
      {"closing cancels", overlayEvent::close, 0, false, 1s, {.handled = true, .cancel = true}, 3},
      {"Enter is swallowed", overlayEvent::key, keyEnter, false, 1s, {.handled = true}, 3},
      {"Alt+F4 is swallowed", overlayEvent::systemKey, 0x73, false, 1s, {.handled = true}, 3},
      {"Tab is swallowed", overlayEvent::key, keyTab, false, 1s, {.handled = true}, 3},
      {"a click is swallowed", overlayEvent::leftDown, 0, false, 1s, {.handled = true}, 3},
      {"a release is swallowed", overlayEvent::leftUp, 0, false, 1s, {.handled = true}, 3},
      {"a right click is swallowed", overlayEvent::rightUp, 0, false, 1s, {.handled = true}, 3},
      {"the wheel is swallowed", overlayEvent::wheel, 0, false, 1s, {.handled = true}, 3},
      {"a move is swallowed", overlayEvent::mouseMove, 0, false, 1s, {.handled = true}, 3},
      {"the first second shows 3 without a repaint", overlayEvent::timer, 0, true, 50ms, {.handled = true}, 3},
      {"the second second shows 2", overlayEvent::timer, 0, true, 1500ms, {.handled = true, .repaint = true}, 2},
      {"the last second shows 1", overlayEvent::timer, 0, true, 2999ms, {.handled = true, .repaint = true}, 1},
      {"time up completes", overlayEvent::timer, 0, true, 3s, {.handled = true, .complete = true}, 3},
      {"another timer is not the countdown's", overlayEvent::timer, 0, false, 5s, {}, 3},
      {"other messages take the normal way", overlayEvent::other, 0, false, 1s, {}, 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    selector s = counting();
    const selection picked = s.result;
    const countdownEffects e = s.handleCountdown(c.event, c.key, c.countdownTimer, t0 + c.elapsed);
    EXPECT_EQ(e.handled, c.effects.handled);
    EXPECT_EQ(e.cancel, c.effects.cancel);
    EXPECT_EQ(e.complete, c.effects.complete);
    EXPECT_EQ(e.repaint, c.effects.repaint);
    EXPECT_EQ(s.countSeconds, c.seconds);
    // Cancelling clears the pick; the other events must leave it as it was, so that it is still
    // there when the countdown completes.
    EXPECT_EQ(s.result, c.effects.cancel ? selection{} : picked);
  }
}

// The deadline comes first, then the current time. The remainder rounds up and is kept within 0 to
// 3: 2s + 1ns gives 3, exactly 2s gives 2, 10s still gives 3, and a deadline already passed gives
// 0, not a negative number.
TEST(Selector, CountdownSecondsRoundUpAndStopAtThree) {
  const clock::time_point now{std::chrono::seconds(50)};
  struct Case {
    clock::duration remaining;
    int seconds;
  };
  const Case cases[] = {{10s, 3}, {3s, 3},  {2s + 1ns, 3}, {2s, 2},   {1s + 1ns, 2},
                        {1s, 1},  {1ns, 1}, {0s, 0},       {-1ns, 0}, {-5s, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(countdownSeconds(now + c.remaining, now), c.seconds) << c.remaining.count() << " ns";
}

// A recording's line drops the digit keys, as its output cannot change. Window mode names the
// window under the cursor, and a default-constructed preview, meaning no window, gives a general
// text instead.
TEST(Selector, HintLineForEveryModeAndOutput) {
  // 26 characters, one more than the hint shows: the first 25 stay and … replaces the last. The
  // limit counts characters, not bytes; each of these takes three bytes in UTF-8.
  const windowTarget longTitle{
      reinterpret_cast<void*>(1), {0, 0, 100, 100}, "一个非常非常长的窗口标题，超过了二十五个字符的限制呢"};
  struct Case {
    selectionStyle mode;
    outputChoice output;
    windowTarget preview;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {regionMode, saveOnly, {}, "区域：拖拽后松开截图    |    仅保存  ·  Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出"},
      {regionMode, copyOnly, {}, "区域：拖拽后松开截图    |    仅复制  ·  Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出"},
      {regionMode, saveAndCopy, {},
       "区域：拖拽后松开截图    |    保存并复制  ·  Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出"},
      {windowMode, saveOnly, editor,
       "点击截取：编辑器    |    仅保存  ·  Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出"},
      {windowMode, saveAndCopy, longTitle,
       "点击截取：一个非常非常长的窗口标题，超过了二十五个字符的限制…    |    保存并复制  ·  Esc 取消  ·  Tab 切换选区  ·  "
       "1/2/3 切换输出"},
      {windowMode, copyOnly, {}, "窗口：点击直接截图    |    仅复制  ·  Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出"},
      {regionMode, videoOutput, {}, "区域：拖拽松开后倒计时    |    保存为 MP4  ·  Esc 取消  ·  Tab 切换选区"},
      {windowMode, videoOutput, editor, "录制窗口：编辑器    |    保存为 MP4  ·  Esc 取消  ·  Tab 切换选区"},
      {windowMode, videoOutput, {}, "窗口：点击后倒计时    |    保存为 MP4  ·  Esc 取消  ·  Tab 切换选区"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(hintLine(c.mode, c.output, c.preview), c.line);
  // The editor is said only while it is on.
  EXPECT_EQ(hintLine(regionMode, copyOnly, {}, true),
            "区域：拖拽后松开截图    |    标注后仅复制  ·  Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出  ·  E 不标注");
}

}  // namespace
}  // namespace scrollcap
