/*
 * Turns mouse, key and timer events into a pick, and tells the window through returned flags what
 * to do, without calling the system itself. A press, the moves after it and the release update the
 * highlight, confirm copies it into `result`, and finish and bringsTargetForward then read that
 * copy. `pressed` lasts as long as the button's hold counts, while `dragging` is set only for a
 * press outside window mode. During a countdown handleCountdown sees events first.
 */
#include "core/selection/selector.h"

#include <algorithm>

namespace scrollcap {
namespace {

Rect spanned(Point a, Point b) { return Rect{a.x, a.y, b.x, b.y}.canonical(); }

bool atLeast(const Rect& r, int size) { return r.width() >= size && r.height() >= size; }

}  // namespace

// Does nothing outside window mode, so a dragged rectangle survives the call and callers need no
// mode check. In window mode the old highlight goes first, so a point over no candidate leaves
// nothing marked.
void selector::hover(Point p) {
  if (mode != windowMode) return;
  marked = {};
  preview = {};
  for (const windowTarget& w : windows) {
    if (w.bounds.contains(p)) {
      marked = w.bounds.intersect(screen);
      preview = w;
      return;
    }
  }
}

void selector::press(Point p) {
  pressed = true;
  if (mode != windowMode) {
    anchor = p;
    dragging = true;
    marked = {};
  } else {
    hover(p);
  }
}

bool selector::release(Point p) {
  if (!pressed) return false;
  pressed = false;
  if (dragging) {
    marked = spanned(anchor, p).intersect(screen);
    dragging = false;
  } else {
    hover(p);
  }
  return confirm();
}

bool selector::confirm() {
  // Both sides count: a 200 × 7 strip is refused. release clears `dragging` before it calls this,
  // so the test only stops a confirmation in mid-drag.
  if (dragging || !atLeast(marked, minimumPick)) return false;
  // The result is built afresh, which puts `dpi` back to its default of 96.
  result = selection{marked, preview, output};
  result.annotate = canAnnotate && annotate;
  return true;
}

finishStep selector::finish() const {
  if (output != videoOutput) return finishStep::complete;
  if (!atLeast(result.rect, minimumRecording)) return finishStep::tooSmall;
  return finishStep::countdown;
}

bool selector::bringsTargetForward() const { return (foreground || output == videoOutput) && result.target; }

selectorEffects selector::handle(overlayEvent event, int key, Point cursor) {
  selectorEffects e;
  switch (event) {
    case overlayEvent::key:
      if (key == keyTab) {
        // Read before the next line clears `pressed`, or the capture would never be released. The
        // button-up that follows then finds no press and is ignored.
        e.releaseCapture = pressed;
        dragging = pressed = false;
        mode = mode == windowMode ? regionMode : windowMode;
        preview = {};
        marked = {};
        hover(cursor);
        e.repaint = true;
      } else if (key == keyEnter) {
        // In window mode this picks again under the cursor; in region mode the last dragged
        // rectangle stands and Enter confirms it.
        hover(cursor);
        e.finish = !dragging && confirm();
        e.repaint = !e.finish;
      } else if (key == keyEscape) {
        e.close = true;
      } else {
        // Key 2 is 0x32, so it selects value 0x32 - 0x31 = 1. A recording keeps its output, since
        // finish and bringsTargetForward depend on it.
        if (key >= keyOne && key <= keyThree && output != videoOutput) output = static_cast<outputChoice>(key - keyOne);
        if (key == keyE && canAnnotate) annotate = !annotate;
        e.repaint = true;
      }
      break;
    case overlayEvent::mouseMove: {
      const Rect before = marked;
      if (dragging) {
        marked = spanned(anchor, cursor).intersect(screen);
      } else {
        hover(cursor);
      }
      e.repaint = marked != before;
      break;
    }
    case overlayEvent::leftDown:
      // A second button-down during a press must not move the anchor.
      if (!pressed) {
        press(cursor);
        e.setCapture = true;
      }
      e.repaint = true;
      break;
    case overlayEvent::leftUp:
      if (pressed) {
        e.finish = release(cursor);
        e.releaseCapture = true;
        e.repaint = !e.finish;
      }
      break;
    case overlayEvent::rightUp:
      if (pressed) {
        pressed = dragging = false;
        e.releaseCapture = true;
      }
      preview = {};
      marked = {};
      hover(cursor);
      e.repaint = true;
      break;
    case overlayEvent::captureChanged:
      // Releasing the capture after a button-up also raises this event. `pressed` is already false
      // by then, so the highlight just picked is kept.
      if (pressed) {
        pressed = dragging = false;
        preview = {};
        marked = {};
        hover(cursor);
        e.repaint = true;
      }
      break;
    default: break;
  }
  return e;
}

countdownEffects selector::handleCountdown(overlayEvent event, int key, bool countdownTimer,
                                           std::chrono::steady_clock::time_point now) {
  countdownEffects e;
  switch (event) {
    case overlayEvent::close: e.handled = e.cancel = true; break;
    case overlayEvent::key:
    case overlayEvent::systemKey:
      // Other keys are swallowed too, so Tab or a digit cannot change the pick while the countdown
      // runs.
      e.handled = true;
      e.cancel = key == keyEscape;
      break;
    case overlayEvent::timer: {
      if (!countdownTimer) break;
      e.handled = true;
      const int n = countdownSeconds(countdown, now);
      // The number is recomputed from the deadline on each tick, so late or lost ticks do not
      // stretch the countdown.
      if (n == 0) {
        e.complete = true;
      } else if (n != countSeconds) {
        countSeconds = n;
        e.repaint = true;
      }
      break;
    }
    case overlayEvent::mouseMove:
    case overlayEvent::leftDown:
    case overlayEvent::leftUp:
    case overlayEvent::rightDown:
    case overlayEvent::rightUp:
    case overlayEvent::wheel:
    case overlayEvent::captureChanged: e.handled = true; break;
    default: break;
  }
  if (e.cancel) result = {};
  return e;
}

int countdownSeconds(std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::time_point now) {
  const std::int64_t remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
  if (remaining <= 0) return 0;
  // Rounds up, so 0 appears only at the deadline: 2,000,000,001 ns left gives 3, exactly
  // 2,000,000,000 gives 2, and 1 ns gives 1.
  const std::int64_t seconds = (remaining + 999'999'999) / 1'000'000'000;
  return static_cast<int>(std::min<std::int64_t>(seconds, 3));
}

std::string hintLine(selectionStyle mode, outputChoice output, const windowTarget& preview, bool annotate) {
  const bool recording = output == videoOutput;
  std::string modePart;
  if (mode != windowMode) {
    modePart = recording ? "区域：拖拽松开后倒计时" : "区域：拖拽后松开截图";
  } else if (preview) {
    modePart = (recording ? "录制窗口：" : "点击截取：") + shortTitle(preview.title);
  } else {
    modePart = recording ? "窗口：点击后倒计时" : "窗口：点击直接截图";
  }
  std::string detail;
  if (recording) {
    detail = "保存为 MP4  ·  Esc 取消  ·  Tab 切换选区";
  } else {
    detail = outputLabel(output) + "  ·  Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出";
    // Said only while the editor is on: the line without it stays as users know it.
    if (annotate) detail = "标注后" + detail + "  ·  E 不标注";
  }
  return modePart + "    |    " + detail;
}

}  // namespace scrollcap
