// The real overlay under a real window system: chooseTarget runs on its own thread as in
// the program, and the test drives it with synthetic mouse and keyboard input.
#include "win/selector_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "core/fs/atomic_write.h"
#include "core/image/png.h"
#include "gdi_ledger.h"
#include "core/selection/magnifier.h"
#include "win/clipboard.h"
#include "win/gdi_capture.h"
#include "win/win_string.h"
#include "win/window_target.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using namespace testing;
using std::chrono::steady_clock;

// chooseTarget on a thread of its own; stopped with Esc (then closed) if still running.
class overlayRun {
 public:
  overlayRun(selectionStyle mode, outputChoice output, bool foreground = false, std::string hint = {},
             bool magnifier = false) {
    thread_ = std::thread([=, this] {
      auto r = chooseTarget(mode, output, foreground, hint, std::nullopt, magnifier);
      std::lock_guard lock(mutex_);
      result_.emplace(std::move(r));
      ended_ = steady_clock::now();
    });
  }
  ~overlayRun() {
    if (!done()) {
      if (HWND w = overlay()) PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
      pumpUntil([&] { return done(); }, 5000);
    }
    if (!done())
      if (HWND w = overlay()) PostMessageW(w, WM_CLOSE, 0, 0);
    thread_.join();
  }

  static HWND overlay() { return FindWindowW(selectorClass, nullptr); }
  // The overlay, once it is on screen and has the keyboard.
  HWND waitShown() {
    HWND w = nullptr;
    pumpUntil([&] { return (w = overlay()) && IsWindowVisible(w) && GetForegroundWindow() == w; });
    return w;
  }
  bool done() {
    std::lock_guard lock(mutex_);
    return result_.has_value();
  }
  bool waitDone(int timeoutMs = 10000) {
    return pumpUntil([&] { return done(); }, timeoutMs);
  }
  Result<selection> result() {
    std::lock_guard lock(mutex_);
    return *result_;
  }
  steady_clock::time_point ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // The overlay thread holds the mouse capture: a press has been handled.
  static bool pressHandled() {
    HWND w = overlay();
    GUITHREADINFO info{sizeof info};
    return w && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) && info.hwndCapture == w;
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::optional<Result<selection>> result_;
  steady_clock::time_point ended_{};
};

// The overlay reads the cursor when it handles a message, so the pointer must be there
// before the next input is sent.
void moveTo(int x, int y) { movePointer(x, y); }
// A drag whose anchor is taken only after the press was handled.
bool drag(Point from, Point to) {
  moveTo(from.x, from.y);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  if (!pumpUntil(overlayRun::pressHandled)) return false;
  moveTo(to.x, to.y);
  sendMouse(MOUSEEVENTF_LEFTUP);
  return true;
}
// A click whose release waits until the press was handled.
bool click(Point at) {
  moveTo(at.x, at.y);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  const bool pressed = pumpUntil(overlayRun::pressHandled);
  sendMouse(MOUSEEVENTF_LEFTUP);
  return pressed;
}

COLORREF screenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}
// The screen shows `rgb` (0xRRGGBB) at (x, y) before the deadline.
bool shows(int x, int y, std::uint32_t rgb) {
  const COLORREF want = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  return pumpUntil([&] { return screenPixel(x, y) == want; }, 5000);
}

// Saves the screen for a person to look at; a test result never depends on it.
void snapshot(const char* name) {
  const Rect screen = virtualScreen();
  auto image = captureDesktop(screen);
  if (!image) return;
  char dir[MAX_PATH];
  if (!GetEnvironmentVariableA("SCROLLCAP_SNAPSHOTS", dir, MAX_PATH)) return;
  (void)atomicWrite(std::string(dir) + "\\" + name + ".png", [&](OutputStream& out) { return encodePng(*image, out); });
}

class OverlayTest : public GdiCountingTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(overlayRun::overlay(), nullptr) << "the overlay was left on screen";
    expectAllReleased("overlay");
    GdiCountingTest::TearDown();
  }
};

TEST_F(OverlayTest, RegionDragReturnsTheRectangle) {
  auto w = fixtureWindow::start(rectArgs(80, 100, 300, 200) + L" --title under");
  ASSERT_TRUE(w);
  overlayRun run(regionMode, saveOnly);
  HWND overlay = run.waitShown();
  ASSERT_TRUE(overlay);
  const LONG_PTR ex = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
  EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST), WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  EXPECT_EQ(getWindowTitle(overlay), "Scrollcap · 选择范围");
  RECT r{};
  GetWindowRect(overlay, &r);
  EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), virtualScreen());

  ASSERT_TRUE(drag({300, 260}, {100, 120}));
  ASSERT_TRUE(run.waitDone());
  auto picked = run.result();
  ASSERT_TRUE(picked) << picked.error().text();
  EXPECT_EQ(picked->rect, (Rect{100, 120, 300, 260}));
  EXPECT_FALSE(picked->target);
  EXPECT_EQ(picked->output, saveOnly);
}

TEST_F(OverlayTest, TheOverlayIsOffTheScreenWhenChooseTargetReturns) {
  // The caller grabs the screen at once, on the same thread: the overlay must not be in
  // the picture, and the window below must be whole again.
  auto w = fixtureWindow::start(rectArgs(80, 100, 400, 300) + L" --title below");
  ASSERT_TRUE(w);
  ASSERT_EQ(desktopShowsPattern({80, 100, 480, 400}, 0, 0), "");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::optional<Result<RgbaImage>> grabbed;
    std::atomic<bool> finished = false;
    std::thread t([&] {
      auto picked = chooseTarget(regionMode, saveOnly, false, {});
      if (picked && !picked->rect.empty()) grabbed.emplace(captureDesktop(picked->rect));
      finished = true;
    });
    HWND overlay = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (overlay = overlayRun::overlay()) && GetForegroundWindow() == overlay; }));
    const bool dragged = drag({120 + round * 10, 150}, {400, 350});
    if (!pumpUntil([&] { return finished.load(); }))
      if (HWND o = overlayRun::overlay()) PostMessageW(o, WM_CLOSE, 0, 0);
    t.join();
    ASSERT_TRUE(dragged);
    ASSERT_TRUE(grabbed && *grabbed);
    EXPECT_EQ(patternMismatch(**grabbed, 40 + round * 10, 50), "");
  }
}

TEST_F(OverlayTest, WindowClickPicksTheWindowUnderTheCursor) {
  const Rect screen = virtualScreen();
  // Hanging over the right edge: the pick is clipped, the target keeps its whole frame.
  auto w = fixtureWindow::start(rectArgs(screen.x1 - 120, 300, 300, 200) + L" --title 右边的窗口");
  ASSERT_TRUE(w);
  const RECT frame = w->rect();
  for (bool foreground : {false, true}) {
    SCOPED_TRACE(foreground ? "scrollcap" : "screenshot");
    overlayRun run(windowMode, saveAndCopy, foreground);
    ASSERT_TRUE(run.waitShown());
    moveTo(screen.x1 - 60, 400);
    ASSERT_TRUE(shows(frame.left, frame.top, 0x059669)) << "the window is highlighted";
    ASSERT_TRUE(click({screen.x1 - 60, 400}));
    ASSERT_TRUE(run.waitDone());
    auto picked = run.result();
    ASSERT_TRUE(picked) << picked.error().text();
    EXPECT_EQ(picked->target.handle, w->hwnd());
    EXPECT_EQ(picked->target.bounds, (Rect{frame.left, frame.top, frame.right, frame.bottom}));
    EXPECT_EQ(picked->target.title, "右边的窗口");
    EXPECT_EQ(picked->rect, (Rect{frame.left, frame.top, screen.x1, frame.bottom}));
    EXPECT_EQ(picked->output, saveAndCopy);
    if (foreground) {
      EXPECT_TRUE(pumpUntil([&] { return GetForegroundWindow() == w->hwnd(); }));
    }
  }
}

TEST_F(OverlayTest, KeysChangeTheOutputAndEnterPicks) {
  auto w = fixtureWindow::start(rectArgs(400, 300, 200, 150) + L" --title keys");
  ASSERT_TRUE(w);
  moveTo(500, 350);
  overlayRun run(windowMode, saveOnly);
  ASSERT_TRUE(run.waitShown());
  sendKey('3');
  sendKey(VK_NUMPAD1);  // the number pad changes nothing
  sendKey(VK_RETURN);
  ASSERT_TRUE(run.waitDone());
  auto picked = run.result();
  ASSERT_TRUE(picked) << picked.error().text();
  EXPECT_EQ(picked->target.handle, w->hwnd());
  EXPECT_EQ(picked->output, saveAndCopy);
}

TEST_F(OverlayTest, TheMagnifierEnlargesThePixelsAroundThePointerAndCCopiesTheirColour) {
  auto w = fixtureWindow::start(rectArgs(80, 100, 300, 200) + L" --title magnified");
  ASSERT_TRUE(w);
  const Point at{203, 177};
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(at.x, at.y) != screenPixel(10, 10); })) << "the pattern is not painted";
  const COLORREF under = screenPixel(at.x, at.y), right = screenPixel(at.x + 1, at.y);
  moveTo(at.x, at.y);
  overlayRun run(regionMode, saveOnly, false, {}, true);
  ASSERT_TRUE(run.waitShown());
  moveTo(at.x + 1, at.y);
  moveTo(at.x, at.y);
  // The pointer's pixel fills the middle square of the enlarged view; its neighbour the next.
  const Rect screen = virtualScreen();
  const Rect box = magnifierBox({at.x - screen.x0, at.y - screen.y0}, {0, 0, screen.width(), screen.height()}, 96);
  const int cell = (box.width() - 2) / magnifiedPixels, half = magnifiedPixels / 2;
  const int cx = screen.x0 + box.x0 + 1 + half * cell + cell / 2, cy = screen.y0 + box.y0 + 1 + half * cell + cell / 2;
  const auto rgb = [](COLORREF c) { return std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c); };
  EXPECT_TRUE(shows(cx, cy, rgb(under))) << "the middle square is not the pointer's pixel";
  EXPECT_TRUE(shows(cx + cell, cy, rgb(right))) << "the next square is not the pixel to its right";
  snapshot("magnifier");
  sendKey('C');
  const std::uint8_t rgba[4] = {GetRValue(under), GetGValue(under), GetBValue(under), 255};
  EXPECT_TRUE(pumpUntil([&] { return readClipboardText(nullptr) == hexText(rgba); }))
      << "C did not copy " << hexText(rgba) << ": " << readClipboardText(nullptr);
  sendKey(VK_ESCAPE);
  ASSERT_TRUE(run.waitDone());
  ASSERT_TRUE(run.result());
  EXPECT_TRUE(run.result()->rect.empty());
}

TEST_F(OverlayTest, EscCancelsWithoutAnError) {
  overlayRun run(regionMode, copyOnly);
  ASSERT_TRUE(run.waitShown());
  // A press that is abandoned by a right click leaves the overlay up.
  moveTo(200, 200);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(pumpUntil(overlayRun::pressHandled));
  moveTo(400, 400);
  sendMouse(MOUSEEVENTF_RIGHTDOWN);
  sendMouse(MOUSEEVENTF_RIGHTUP);
  ASSERT_TRUE(pumpUntil([] { return !overlayRun::pressHandled(); }));
  sendMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(run.waitDone(300));
  sendKey(VK_ESCAPE);
  ASSERT_TRUE(run.waitDone());
  auto picked = run.result();
  ASSERT_TRUE(picked) << picked.error().text();
  EXPECT_TRUE(picked->rect.empty());
  EXPECT_FALSE(picked->target);
}

TEST_F(OverlayTest, PaintedFrameDimsHighlightsAndShowsTheHint) {
  auto w = fixtureWindow::start(rectArgs(300, 300, 240, 160) + L" --title painted");
  ASSERT_TRUE(w);
  moveTo(400, 380);
  overlayRun run(windowMode, saveOnly);
  ASSERT_TRUE(run.waitShown());
  // No compositor here: the screen shows the overlay's premultiplied words as they are.
  EXPECT_TRUE(shows(300, 300, 0x059669)) << "frame corner";
  EXPECT_TRUE(shows(301, 459, 0x059669)) << "frame, second column, last row";
  EXPECT_TRUE(shows(302, 302, 0x000000)) << "the alpha-1 inside";
  EXPECT_TRUE(shows(537, 457, 0x000000)) << "the inside's last pixel";
  EXPECT_TRUE(shows(299, 300, 0x030509)) << "dim left of the frame";
  EXPECT_TRUE(shows(1000, 700, 0x030509)) << "dim";
  EXPECT_TRUE(shows(virtualScreen().width() / 2, 23, 0x17362F)) << "hint bubble";
  snapshot("overlay-window-mode");
  // The inside keeps clicks on the overlay: a click there picks the window.
  ASSERT_TRUE(click({420, 400}));
  ASSERT_TRUE(run.waitDone());
  auto picked = run.result();
  ASSERT_TRUE(picked) << picked.error().text();
  EXPECT_EQ(picked->target.handle, w->hwnd());
}

TEST_F(OverlayTest, RecordingCountsDownSwallowingInputAndReturnsAfterThreeSeconds) {
  overlayRun run(regionMode, videoOutput, false, "按 Ctrl+Alt+R 结束录屏");
  ASSERT_TRUE(run.waitShown());
  ASSERT_TRUE(drag({200, 200}, {600, 500}));
  const auto picked = steady_clock::now();
  // The darker dim and the card in the middle of the monitor that holds the pick.
  ASSERT_TRUE(shows(10, 790, 0x030709)) << "countdown dim";
  EXPECT_TRUE(shows(430, 300, 0x102822)) << "card";
  EXPECT_TRUE(shows(205, 205, 0x030507)) << "inside the pick";
  snapshot("overlay-countdown");
  // Clicks, Enter, Tab and letters change nothing.
  moveTo(100, 100);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  sendMouse(MOUSEEVENTF_LEFTUP);
  sendKey(VK_RETURN);
  sendKey(VK_TAB);
  sendKey('A');
  ASSERT_TRUE(run.waitDone(10000));
  const double seconds = std::chrono::duration<double>(run.ended() - picked).count();
  EXPECT_GE(seconds, 2.9);
  EXPECT_LT(seconds, 8.0);
  auto result = run.result();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->rect, (Rect{200, 200, 600, 500}));
  EXPECT_EQ(result->output, videoOutput);
}

TEST_F(OverlayTest, EscDuringTheCountdownCancels) {
  overlayRun run(regionMode, videoOutput, false, "hint");
  ASSERT_TRUE(run.waitShown());
  ASSERT_TRUE(drag({200, 200}, {600, 500}));
  ASSERT_TRUE(shows(10, 790, 0x030709));
  sendKey(VK_ESCAPE);
  ASSERT_TRUE(run.waitDone());
  auto result = run.result();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(result->rect.empty());
}

TEST_F(OverlayTest, FailuresCloseTheOverlayWithTheirText) {
  struct Case {
    const char* label;
    void (*arrange)();
    Point from, to;  // a region drag for a recording, or nothing
    const char* text;
    DWORD cause;
  };
  // clang-format off
  const Case cases[] = {
      {"a recording smaller than 32 × 32", [] {}, {200, 200}, {231, 260}, "录制范围太小，至少需要 32×32 像素", 0},
      {"the countdown timer refused", [] { ledger.step = refuse::setTimer; }, {200, 200}, {400, 400},
       "无法启动录屏倒计时: %w", ERROR_NOT_ENOUGH_QUOTA},
      {"the first frame refused", [] { ledger.layeredUpdatesAllowed = 0; }, {}, {}, "无法显示透明选区: %w",
       ERROR_INVALID_PARAMETER},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ledger.reset();
    c.arrange();
    overlayRun run(regionMode, videoOutput, false, "hint");
    if (c.from != c.to) {
      ASSERT_TRUE(run.waitShown());
      ASSERT_TRUE(drag(c.from, c.to));
    }
    ASSERT_TRUE(run.waitDone());
    auto result = run.result();
    ASSERT_FALSE(result);
    std::string want = c.text;
    if (c.cause) want.replace(want.find("%w"), 2, systemMessage(c.cause));
    EXPECT_EQ(result.error().text(), want);
    EXPECT_EQ(overlayRun::overlay(), nullptr);
    expectAllReleased(c.label);
  }
}

TEST_F(OverlayTest, AScreenTooLargeOpensNothing) {
  static int metrics[4] = {0, 0, 8001, 5000};
  screenProcs t = countingProcs();
  t.metric = [](int index) -> int { return index >= 76 && index <= 79 ? metrics[index - 76] : 0; };
  scopedScreenProcs scoped(t);
  overlayRun run(regionMode, saveOnly);
  ASSERT_TRUE(run.waitDone());
  auto result = run.result();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "屏幕尺寸无效或过大");
  EXPECT_EQ(ledger.memories, 0);
}

TEST_F(OverlayTest, AFailedRunLeavesTheThreadReadyForTheNext) {
  // The same thread twice: the first overlay dies before its loop, the second must still
  // run its loop rather than end on a leftover quit message.
  std::optional<Result<selection>> first, second;
  std::atomic<bool> finished = false;
  std::thread t([&] {
    ledger.layeredUpdatesAllowed = 0;
    first.emplace(chooseTarget(regionMode, saveOnly, false, {}));
    ledger.layeredUpdatesAllowed = -1;
    second.emplace(chooseTarget(regionMode, saveOnly, false, {}));
    finished = true;
  });
  HWND overlay = nullptr;
  const bool shown =
      pumpUntil([&] { return finished || ((overlay = overlayRun::overlay()) && GetForegroundWindow() == overlay); });
  sendKey(VK_ESCAPE);
  if (!pumpUntil([&] { return finished.load(); }, 5000))
    if (HWND w = overlayRun::overlay()) PostMessageW(w, WM_CLOSE, 0, 0);
  t.join();
  EXPECT_TRUE(shown) << "the second overlay never came up";
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(*first);
  ASSERT_TRUE(*second) << second->error().text();
  EXPECT_TRUE((*second)->rect.empty());
}

}  // namespace
}  // namespace scrollcap::win
