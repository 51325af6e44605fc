#include "win/scroll_capture.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/longshot/long_run.h"
#include "win/gdi_capture.h"
#include "win/screen_procs.h"
#include "win/stop_keys.h"
#include "win/window_target.h"

namespace scrollcap::win {
namespace {

using std::chrono::steady_clock;

constexpr char tooSmallText[] = "长截图区域太小，请重新选择";
constexpr char targetChangedText[] = "目标窗口已移动、关闭或最小化";
constexpr char notInFrontText[] = "请保持目标窗口在前台";
constexpr char noScrollTargetText[] = "选区中央没有可滚动的窗口";
constexpr char coveredText[] = "目标滚动区已被遮挡，请重新截图";
constexpr char wheelRefusedText[] = "无法向目标窗口发送滚动操作";

// False when the system refused to move the pointer.
bool movePointer(Point p) { return procs().cursorMove(p.x, p.y) != FALSE; }

// What one run's callbacks share.
struct scrollRun {
  const StopSignal& ctx;
  const selection& choice;
  HWND target = nullptr;
  bool picked = false;  // the user picked a window, rather than dragging a region
  Point center;
  Point neutralPointer;  // where the pointer rests while a frame is grabbed
  bool canParkPointer = false;
  bool stopping = false;  // sticky: a stop key was seen
  const stopKeyHook* keys = nullptr;  // while frames are collected

  bool stopped() {
    if (ctx.cancelled() || stopping) return true;
    // The hook takes the keys it sees out of the input; a press it missed, or all of them
    // when the system refused the hook, still shows in the key state.
    const bool taken = keys && keys->pressed();
    const bool polled = legacyStopKeyPressed(keyHeldOrPressed);
    stopping = taken || polled;
    return stopping;
  }

  Result<RgbaImage> grab() {
    if (picked) {
      const auto current = targetWindow(target);
      if (!current || current->bounds != choice.target.bounds) return fail(targetChangedText, errorKind::targetLost);
      if (windowProtected(target)) return fail(windowProtectedText, errorKind::protectedTarget);
      if (GetForegroundWindow() != target) return fail(notInFrontText, errorKind::targetLost);
    }
    // Always from the screen, also for a picked window: what the user sees is stitched.
    return captureDesktop(choice.rect);
  }

  Status scroll(int notches) {
    Point point = cursorPosition();
    if (!target) return fail(noScrollTargetText, errorKind::badSelection);
    // A wheel event goes where the pointer is: if it cannot be put over the target, the
    // event would scroll another window.
    if (canParkPointer && point == neutralPointer) {
      if (!windowOwnsPoint(target, center)) return fail(coveredText, errorKind::targetLost);
      if (!movePointer(center)) return fail(wheelRefusedText, errorKind::system);
      point = center;
    }
    if (!choice.rect.contains(point) || !windowOwnsPoint(target, point)) {
      if (!windowOwnsPoint(target, center)) return fail(coveredText, errorKind::targetLost);
      if (!movePointer(center)) return fail(wheelRefusedText, errorKind::system);
    }
    if (!scrollWheel(notches)) return fail(wheelRefusedText, errorKind::system);
    return {};
  }

  // The step wait, polling the stop keys every 40 ms and parking the pointer on the first
  // tick, once the wheel event has reached the window.
  bool wait(std::chrono::nanoseconds delay) {
    const auto start = steady_clock::now();
    const auto deadline = start + delay;
    bool parkPending = canParkPointer;
    for (int tick = 1;; ++tick) {
      const auto until = std::min(start + tick * stopKeyPoll, deadline);
      if (ctx.waitFor(until - steady_clock::now())) return false;
      if (until == deadline) return !stopped();
      if (stopped()) return false;
      if (parkPending && windowOwnsPoint(target, neutralPointer)) movePointer(neutralPointer);
      parkPending = false;
    }
  }
};

}  // namespace

bool legacyStopKeyPressed(int mask) {
  bool pressed = false;
  for (int key : {VK_RETURN, VK_LBUTTON, VK_RBUTTON})
    if (GetAsyncKeyState(key) & mask) pressed = true;  // every key is asked, also after a hit
  return pressed;
}

bool releaseLegacyStopKeys(const StopSignal& ctx) {
  // The click or Enter that confirmed the selection may still be held.
  const auto deadline = steady_clock::now() + stopKeyRelease;
  while (steady_clock::now() < deadline && legacyStopKeyPressed(keyHeld))
    if (!waitContext(ctx, stopKeyPoll)) return false;
  return !ctx.cancelled();
}

Result<capturedPicture> collectScrollcap(const StopSignal& ctx, const selection& choice, scrollStyle scroll,
                                         const std::function<void(scrollcapProgress)>& progress) {
  const Rect rect = choice.rect;
  if (rect.width() < smallestScrollcapSide || rect.height() < smallestScrollcapSide) return fail(tooSmallText, errorKind::badSelection);

  scrollRun run{ctx, choice};
  run.center = {rect.x0 + rect.width() / 2, rect.y0 + rect.height() / 2};
  run.picked = choice.target.handle != nullptr;
  run.target = run.picked ? hwndOf(choice.target) : rootWindowAt(run.center);
  const std::string title = !choice.target.title.empty() ? choice.target.title : getWindowTitle(run.target);
  const scrollDirection direction = legacyScrollDirection(scroll, title);

  // An elevated target drops our wheel events while SendInput reports them as sent: the
  // run would end after one frame as if the content had stopped.
  if (!direction.manual && run.target && inputBlockedTo(run.target)) return fail(wheelRefusedText, errorKind::system);

  auto toFront = [&] {
    if (run.target) SetForegroundWindow(run.target);
  };
  toFront();
  if (!waitContext(ctx, firstSettle)) return fail(Error::cancellation());
  if (!releaseLegacyStopKeys(ctx)) return fail(Error::cancellation());
  toFront();

  // The pointer goes over the content to scroll it, and rests at the selection's right
  // edge while frames are grabbed, where it hides no content and wakes no hover effects.
  if (!direction.manual) {
    movePointer(run.center);
    if (run.picked) {
      run.neutralPointer = {rect.x1 - 1, run.center.y};
      run.canParkPointer = windowOwnsPoint(run.target, run.neutralPointer);
      if (run.canParkPointer) {
        movePointer(run.neutralPointer);
      } else {
        run.neutralPointer = {};
      }
    }
  }
  if (!waitContext(ctx, loopSettle)) return fail(Error::cancellation());
  (void)legacyStopKeyPressed(0);  // forget presses from before this point

  // From here until the frames are collected, the keys that end the run are ours alone.
  std::optional<stopKeyHook> keys(std::in_place);
  run.keys = &*keys;
  auto reportProgress = [&](scrollcapProgress p) {
    if (p.finish) {
      run.keys = nullptr;
      keys.reset();
    }
    progress(p);
  };

  const legacyCaptureInput input{
      .grab = [&] { return run.grab(); },
      .scroll = [&](int notches) { return run.scroll(notches); },
      .wait = [&](std::chrono::nanoseconds delay) { return run.wait(delay); },
      .stopped = [&] { return run.stopped(); },
      .progress = reportProgress,
  };
  return runLongScreenshot(input, direction);
}

}  // namespace scrollcap::win
