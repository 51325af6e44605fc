// Screen access under a real window system: fixture windows in another process, GDI
// captures read back pixel by pixel, and every GDI object counted in and out.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/pattern.h"
#include "win/gdi_capture.h"
#include "win/screen_procs.h"
#include "win/win_string.h"
#include "win/window_target.h"
#include "gdi_ledger.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using namespace testing;

using ScreenTest = GdiCountingTest;

// ---- Desktop capture ---------------------------------------------------------------------

TEST_F(ScreenTest, DesktopCaptureReturnsTheWindowsPixelsExactly) {
  // The window covers x 100 to 260 and y 100 to 220, so a desktop point less (100, 100) is its
  // place in the pattern. The dx and dy of the cases below follow from that.
  auto w = fixtureWindow::start(rectArgs(100, 100, 160, 120) + L" --title desktop");
  ASSERT_TRUE(w);
  // Checked before any capture: if something covered the fixture, the mismatches below would say
  // nothing about captureDesktop().
  EXPECT_EQ(desktopShowsPattern({100, 100, 260, 220}, 0, 0), "");
  // dx and dy tell where the rectangle starts in the pattern: x 150 and y 130 give 50 and 30. The
  // one-row case reads y 219, the window's last row, hence 119.
  struct Case {
    const char* label;
    Rect rect;
    int dx, dy;
  };
  // clang-format off
  const Case cases[] = {
      {"inner part", {150, 130, 190, 141}, 50, 30},
      {"one pixel", {107, 109, 108, 110}, 7, 9},
      {"one row", {100, 219, 260, 220}, 0, 119},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto image = captureDesktop(c.rect);
    ASSERT_TRUE(image) << image.error().text();
    // The image starts at (0, 0) wherever the rectangle lay on the desktop; the inner part comes
    // back as 40 by 11.
    EXPECT_EQ(image->bounds(), (Rect{0, 0, c.rect.width(), c.rect.height()}));
    EXPECT_EQ(patternMismatch(*image, c.dx, c.dy), "");
  }
  expectAllReleased("captures");
}

// The refusal must come from the numbers alone. 8001 × 5000 is 40,005,000, just past the limit,
// and 70000 × 70000 is 4,900,000,000, which does not fit in 32 bits.
TEST_F(ScreenTest, CaptureSizeLimitIsCheckedBeforeAnyGdiCall) {
  struct Case {
    const char* label;
    int width, height;
  };
  // clang-format off
  const Case refused[] = {
      {"one pixel too many", 8001, 5000}, {"zero width", 0, 10}, {"zero height", 10, 0},
      {"negative", -5, 10},               {"overflowing product", 70000, 70000},
  };
  // clang-format on
  for (const Case& c : refused) {
    SCOPED_TRACE(c.label);
    // Cleared for each case, so that the call count below belongs to this request only.
    resetLedger();
    // The renderer would report success, so a failure here can only come from the size check.
    auto pixels = captureBitmap(c.width, c.height, [](HDC, HDC) { return true; });
    ASSERT_FALSE(pixels);
    EXPECT_EQ(pixels.error().text(), "截图范围无效或过大");
    EXPECT_EQ(ledger.calls, 0);
  }
  // Exactly 40,000,000 pixels is attempted: the renderer gets a memory context holding a
  // top-down DIB of that size.
  resetLedger();
  BITMAP seen{};
  auto pixels = captureBitmap(8000, 5000, [&](HDC, HDC memory) {
    // Read inside the renderer, while the bitmap is still selected into the memory context. The
    // BITMAP structure is copied out so that it can be checked after the capture has released
    // everything.
    GetObjectW(GetCurrentObject(memory, OBJ_BITMAP), sizeof seen, &seen);
    return true;
  });
  ASSERT_TRUE(pixels) << pixels.error().text();
  // Four bytes a pixel: 160,000,000 bytes.
  EXPECT_EQ(pixels->size, 8000u * 5000u * 4u);
  EXPECT_EQ(seen.bmWidth, 8000);
  EXPECT_EQ(seen.bmHeight, 5000);
  EXPECT_EQ(seen.bmBitsPixel, 32);
  expectAllReleased("the largest capture");
}

// Walks captureBitmap() through its steps, refusing one at a time through ledger.step. Each later
// step holds more objects when it fails, so the release check covers every partly built state as
// well as the finished one.
TEST_F(ScreenTest, EveryRefusedGdiStepFailsWithItsTextAndReleasesWhatItHeld) {
  struct Case {
    const char* label;
    refuse step;
    // What the renderer returns. Its failure is not a refused GDI step, so that case leaves the
    // ledger at refuse::nothing.
    bool renders;
    const char* text;
    DWORD cause;  // the system error behind %w, or 0
  };
  // clang-format off
  const Case cases[] = {
      {"no screen context", refuse::getDC, true, "无法访问桌面: %w", ERROR_ACCESS_DENIED},
      {"no memory context", refuse::memoryContext, true, "无法创建截图缓冲区: %w", ERROR_NOT_ENOUGH_MEMORY},
      {"no DIB section", refuse::dibSection, true, "无法分配截图像素: %w", ERROR_NOT_ENOUGH_MEMORY},
      {"a DIB section without bits", refuse::dibBits, true, "无法分配截图像素: %w", ERROR_NOT_ENOUGH_MEMORY},
      {"the renderer fails", refuse::nothing, false, "未能读取画面", 0},
      {"success", refuse::nothing, true, nullptr, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    resetLedger();
    // Set after the reset, so that the refusal applies to this case alone.
    ledger.step = c.step;
    auto pixels = captureBitmap(64, 32, [&](HDC, HDC) { return c.renders; });
    if (!c.text) {
      ASSERT_TRUE(pixels) << pixels.error().text();
      EXPECT_EQ(pixels->size, 64u * 32u * 4u);
    } else {
      ASSERT_FALSE(pixels);
      std::string want = c.text;
      // Only texts with a system error contain %w. Without this test, find() would return npos for
      // the renderer's text and replace() would throw.
      if (c.cause) {
        const std::string cause = systemMessage(c.cause);
        want.replace(want.find("%w"), 2, cause);
        // The system error is expected twice: written into the text and kept as the single entry
        // of causes().
        ASSERT_EQ(pixels.error().causes().size(), 1u);
        EXPECT_EQ(pixels.error().causes()[0].text(), cause);
      }
      EXPECT_EQ(pixels.error().text(), want);
    }
    // Runs on success too: the returned pixels must not keep any GDI object alive.
    expectAllReleased(c.label);
  }
}

TEST_F(ScreenTest, VirtualScreenIsTheCanonicalRectangleOfTheFourMetrics) {
  EXPECT_EQ(virtualScreen(), (Rect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                   GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                   GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)}));
  EXPECT_FALSE(virtualScreen().empty());

  // Layouts this machine cannot have, through the metric procedure.
  static int metrics[4];
  // x, y, cx and cy are what the metrics report; screen is the rectangle expected from them. In
  // the last case 100 - 300 = -200 and 50 - 20 = 30 become the top left corner, and the reported
  // origin becomes the bottom right one.
  struct Case {
    const char* label;
    int x, y, cx, cy;
    Rect screen;
  };
  // clang-format off
  const Case cases[] = {
      {"a monitor left of the primary", -1024, 0, 2048, 768, {-1024, 0, 1024, 768}},
      {"a monitor above", 0, -900, 1600, 1800, {0, -900, 1600, 900}},
      {"a negative extent is put in order", 100, 50, -300, -20, {-200, 30, 100, 50}},
  };
  // clang-format on
  screenProcs t = table_;
  // Indices 76 to 79 are the system's virtual-screen metrics in the order x, y, width, height,
  // which is also the order of the array. The lambda captures nothing and reads the static array,
  // so one installed table serves all cases.
  t.metric = [](int index) -> int { return index >= 76 && index <= 79 ? metrics[index - 76] : 0; };
  scopedScreenProcs scoped(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    metrics[0] = c.x, metrics[1] = c.y, metrics[2] = c.cx, metrics[3] = c.cy;
    EXPECT_EQ(virtualScreen(), c.screen);
  }
}

// ---- Window capture ----------------------------------------------------------------------

// Window captures of this process's windows, counted as another process's.
class WindowCaptureTest : public ScreenTest {
 protected:
  // targetWindow() turns down windows of this process, so without the flag the local windows of
  // these tests would give no target.
  void SetUp() override {
    ScreenTest::SetUp();
    ownWindowsForeign = true;
  }
};

TEST_F(WindowCaptureTest, RendersTheWholeFrameEvenOffScreen) {
  // Partly left of and below the screen: the window renders itself, so all of it comes back.
  const Rect screen = virtualScreen();
  // 160 by 120 pixels, of which 40 columns lie left of the screen and 70 rows below it. A copy of
  // the desktop could not supply those.
  localWindow w({screen.x0 - 40, screen.y1 - 50, screen.x0 + 120, screen.y1 + 70}, L"offscreen");
  ASSERT_TRUE(w.hwnd());
  auto target = targetWindow(w.hwnd());
  ASSERT_TRUE(target);
  auto image = captureWindow(*target);
  ASSERT_TRUE(image) << image.error().text();
  EXPECT_EQ(image->bounds(), (Rect{0, 0, 160, 120}));
  EXPECT_EQ(patternMismatch(*image), "");
  expectAllReleased("off-screen window");
}

TEST_F(WindowCaptureTest, AFramedWindowKeepsItsClientAtItsPlace) {
  localWindow w({200, 150, 500, 350}, L"framed", {}, true);
  ASSERT_TRUE(w.hwnd());
  auto target = targetWindow(w.hwnd());
  ASSERT_TRUE(target);
  auto image = captureWindow(*target);
  ASSERT_TRUE(image) << image.error().text();
  const RECT r = w.rect();
  ASSERT_EQ(image->bounds(), (Rect{0, 0, r.right - r.left, r.bottom - r.top}));
  // The client's origin in screen coordinates, less the window's corner, is its place in the
  // image. GetClientRect() reports a rectangle starting at 0, so its right and bottom serve as
  // width and height.
  POINT client{0, 0};
  ClientToScreen(w.hwnd(), &client);
  RECT clientRect{};
  GetClientRect(w.hwnd(), &clientRect);
  const Rect inImage = Rect::fromSize(client.x - r.left, client.y - r.top, clientRect.right, clientRect.bottom);
  // An empty client would leave no pixels to compare, and the pattern check would prove nothing.
  ASSERT_FALSE(inImage.empty());
  // Known Wine gap: its WM_PRINT draws the client at the window's corner, not the client's.
  if (!underWine()) {
    // The pattern starts at the client's corner, so the cut-out is compared from (0, 0), without
    // an offset for the frame.
    EXPECT_EQ(patternMismatch(image->sub(inImage)), "");
  }
  expectAllReleased("framed window");
}

TEST_F(WindowCaptureTest, FollowsTheWindowAndRefusesOneThatIsGone) {
  // Held by pointer so that the window can be destroyed in mid-test while the picked target, with
  // its handle, lives on.
  auto w = std::make_unique<localWindow>(RECT{300, 200, 460, 320}, L"follow");
  ASSERT_TRUE(w->hwnd());
  auto picked = targetWindow(w->hwnd());
  ASSERT_TRUE(picked);

  // Moved and resized after the pick: the current place and size count.
  SetWindowPos(w->hwnd(), nullptr, 40, 60, 200, 90, SWP_NOZORDER | SWP_NOACTIVATE);
  auto moved = captureWindow(*picked);
  ASSERT_TRUE(moved) << moved.error().text();
  // The pick saw 160 by 120; the capture must answer with the new 200 by 90.
  EXPECT_EQ(moved->bounds(), (Rect{0, 0, 200, 90}));
  EXPECT_EQ(patternMismatch(*moved), "");

  ShowWindow(w->hwnd(), SW_MINIMIZE);
  auto minimised = captureWindow(*picked);
  ASSERT_FALSE(minimised);
  EXPECT_EQ(minimised.error().text(), "目标窗口已关闭或最小化");

  ShowWindow(w->hwnd(), SW_RESTORE);
  // The same pick works again once the window is back, so the refusal depends on the present state
  // and is not remembered. It also gives the hidden case a capturable window to start from.
  ASSERT_TRUE(captureWindow(*picked));
  ShowWindow(w->hwnd(), SW_HIDE);
  auto hidden = captureWindow(*picked);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error().text(), "目标窗口已关闭或最小化");

  // Destroys the window; the pick now holds a handle to nothing and must give the same text as a
  // minimised window.
  w.reset();
  auto closed = captureWindow(*picked);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().text(), "目标窗口已关闭或最小化");
  expectAllReleased("moved, minimised, hidden, closed");
}

TEST_F(WindowCaptureTest, AllBlackIsRefusedAndOneColouredPixelIsEnough) {
  localWindow black({60, 300, 210, 400}, L"black", {.paint = fixtures::paintKind::black});
  // The only non-black pixel is the last one scanned.
  localWindow dot({260, 300, 410, 400}, L"dot", {.paint = fixtures::paintKind::dot, .dotX = 149, .dotY = 99});
  // Both targets are picked before either capture, and both windows stay open throughout; only
  // their content differs.
  auto blackTarget = targetWindow(black.hwnd());
  auto dotTarget = targetWindow(dot.hwnd());
  ASSERT_TRUE(blackTarget && dotTarget);

  auto refused = captureWindow(*blackTarget);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "目标窗口返回了黑屏，请试试拖拽框选");

  auto accepted = captureWindow(*dotTarget);
  ASSERT_TRUE(accepted) << accepted.error().text();
  // One channel of one pixel has the value 1, the smallest that is not zero. The black check must
  // therefore look at every pixel and compare exactly; a tolerance or a sample would refuse this
  // window.
  EXPECT_EQ(accepted->at(149, 99)[1], 1);
  EXPECT_EQ(accepted->at(148, 99)[1], 0);
  expectAllReleased("black and dot");
}

TEST_F(WindowCaptureTest, StepsThatWineCannotProduce) {
  localWindow w({500, 100, 660, 220}, L"steps");
  ASSERT_TRUE(w.hwnd());
  // Built by hand with empty bounds: the sizes expected below can only come from the window as it
  // is at capture time.
  const windowTarget picked{w.hwnd(), {}, "steps"};
  // Read before any case touches the ledger, so it is the real rectangle that the arrangements are
  // computed from.
  const RECT r = w.rect();
  struct Case {
    const char* label;
    // A plain function pointer, so the lambdas cannot capture: they get the rectangle as argument
    // and act through the global ledger.
    void (*arrange)(const RECT& raw);
    const char* text;  // nullptr: succeeds
    Rect size;
    int dx, dy;  // where the image starts in the pattern
  };
  // clang-format off
  const Case cases[] = {
      // Wine cannot set a display affinity (SetWindowDisplayAffinity fails there).
      {"display affinity set", [](const RECT&) { ledger.affinity = WDA_MONITOR; }, "目标窗口禁止截图"},
      {"excluded from capture", [](const RECT&) { ledger.affinity = 0x11; }, "目标窗口禁止截图"},
      {"affinity unknown", [](const RECT&) { ledger.affinityFails = true; }, nullptr, {0, 0, 160, 120}},
      {"cloaked after the pick", [](const RECT&) { ledger.cloaked = 2; }, "目标窗口已关闭或最小化"},
      // DWM's frame without invisible borders (as on Windows 10): the image is cropped to it.
      {"frame inside the window rectangle",
       [](const RECT& raw) {
         // Seven pixels go from the left, right and bottom: 160 - 14 = 146 and 120 - 7 = 113. The
         // image then starts at column 7 of the pattern, row 0.
         ledger.dwmBounds = true;
         ledger.frameBounds = {raw.left + 7, raw.top, raw.right - 7, raw.bottom - 7};
       },
       nullptr, {0, 0, 146, 113}, 7, 0},
      {"frame outside the window rectangle",
       [](const RECT& raw) {
         // A single column outside is enough. The frame is refused, not clipped to the window.
         ledger.dwmBounds = true;
         ledger.frameBounds = {raw.left - 1, raw.top, raw.right, raw.bottom};
       },
       "无法获取目标窗口的尺寸"},
      {"no window rectangle",
       [](const RECT& raw) {
         // DWM answers with a usable frame here, so the failure comes from the window rectangle
         // alone: the crop needs both.
         ledger.dwmBounds = true;
         ledger.frameBounds = raw;
         ledger.step = refuse::windowRect;
       },
       "无法获取目标窗口的尺寸"},
      {"print refused", [](const RECT&) { ledger.step = refuse::printWindow; }, "无法直接捕获此窗口，请试试拖拽框选"},
      {"no bitmap", [](const RECT&) { ledger.step = refuse::dibSection; }, "无法直接捕获此窗口，请试试拖拽框选"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Must come before arrange(), which would otherwise have its settings wiped; it also removes
    // what the previous case arranged.
    resetLedger();
    c.arrange(r);
    auto image = captureWindow(picked);
    if (c.text) {
      ASSERT_FALSE(image);
      EXPECT_EQ(image.error().text(), c.text);
      // Window errors carry no system cause, unlike those of captureBitmap(): a refused DIB
      // section shows only the advice to drag a region.
      EXPECT_TRUE(image.error().causes().empty());
    } else {
      ASSERT_TRUE(image) << image.error().text();
      EXPECT_EQ(image->bounds(), c.size);
      EXPECT_EQ(patternMismatch(*image, c.dx, c.dy), "");
    }
    expectAllReleased(c.label);
  }
}

TEST_F(ScreenTest, AnotherProcesssWindowPrintsItselfExceptUnderWine) {
  // The fixture runs in its own process, so this test needs no flag to make the window count as
  // foreign.
  auto w = fixtureWindow::start(rectArgs(600, 400, 160, 120) + L" --title foreign");
  ASSERT_TRUE(w);
  auto target = targetWindow(w->hwnd());
  ASSERT_TRUE(target);
  auto image = captureWindow(*target);
  if (underWine()) {
    // Known Wine gap: the memory context reaches the other process as a dead handle, the
    // window draws nothing, and the capture ends as a black window.
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().text(), "目标窗口返回了黑屏，请试试拖拽框选");
  } else {
    ASSERT_TRUE(image) << image.error().text();
    EXPECT_EQ(patternMismatch(*image), "");
  }
  expectAllReleased("foreign window");
}

// ---- Targets -------------------------------------------------------------------------------

bool listed(const std::vector<windowTarget>& list, HWND h) {
  return std::any_of(list.begin(), list.end(), [&](const windowTarget& t) { return t.handle == h; });
}

// Asks the same question in two ways, targetWindow() for one handle and openWindows() for the
// whole desktop, and both must agree. Twelve pixels is the smallest side accepted; 11 in either
// direction is refused.
TEST_F(ScreenTest, OnlyVisibleTitledForeignWindowsOfTwelvePixelsAreTargets) {
  struct Case {
    const char* label;
    std::wstring args;
    bool visible;  // wait for it to show
    bool target;
  };
  // clang-format off
  const Case cases[] = {
      {"visible and titled", rectArgs(20, 20, 160, 120) + L" --title 普通窗口", true, true},
      {"12 × 12", rectArgs(200, 20, 12, 12) + L" --title small", true, true},
      {"11 wide", rectArgs(220, 20, 11, 12) + L" --title narrow", true, false},
      {"11 high", rectArgs(240, 20, 12, 11) + L" --title flat", true, false},
      {"untitled", rectArgs(260, 20, 100, 100) + L" --title \"\"", true, false},
      {"minimised", rectArgs(380, 20, 100, 100) + L" --title minimised --show minimized", false, false},
      {"hidden", rectArgs(500, 20, 100, 100) + L" --title hidden --show hidden", false, false},
  };
  // clang-format on
  std::vector<std::unique_ptr<fixtureWindow>> windows;
  for (const Case& c : cases) {
    // Hidden and minimised windows pass false here, as waiting for them to show would not end
    // well. The vector keeps all the processes alive and in the order of the cases, which the
    // index below relies on.
    windows.push_back(fixtureWindow::start(c.args, c.visible));
    ASSERT_TRUE(windows.back()) << c.label;
  }
  // One of our own, visible and titled, is never a target.
  HWND own = CreateWindowExW(0, L"STATIC", L"own window", WS_POPUP | WS_VISIBLE, 640, 20, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_TRUE(own);
  // The window belongs to this thread, so its messages must be pumped while waiting.
  pumpUntil([&] { return IsWindowVisible(own) != 0; });

  const std::vector<windowTarget> list = openWindows();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    HWND h = windows[i]->hwnd();
    auto target = targetWindow(h);
    EXPECT_EQ(target.has_value(), c.target);
    EXPECT_EQ(listed(list, h), c.target);
    if (target) {
      const RECT r = windows[i]->rect();
      // These fixtures have no frame to crop, so the bounds equal the window rectangle.
      EXPECT_EQ(target->bounds, (Rect{r.left, r.top, r.right, r.bottom}));
      EXPECT_EQ(target->handle, h);
    }
  }
  // Dereferenced without a check because the loop has just asked for it: the first case must stay
  // one that is a target.
  EXPECT_EQ(targetWindow(windows[0]->hwnd())->title, "普通窗口");
  EXPECT_FALSE(targetWindow(own));
  EXPECT_FALSE(listed(list, own));
  DestroyWindow(own);

  // Cloaked (another virtual desktop): not a target. Wine cannot cloak, so DWM is stood in for.
  ledger.cloaked = 1;
  EXPECT_FALSE(targetWindow(windows[0]->hwnd()));
  EXPECT_FALSE(listed(openWindows(), windows[0]->hwnd()));
  // Put back, or the bounds checks below would find no target at all.
  ledger.cloaked = 0;
  // Where DWM answers, its frame is the bounds; where it cannot (Wine), the window rectangle.
  ledger.dwmBounds = true;
  ledger.frameBounds = {27, 20, 173, 133};
  EXPECT_EQ(targetWindow(windows[0]->hwnd())->bounds, (Rect{27, 20, 173, 133}));
  // The window rectangle is still 160 wide, but 38 - 27 = 11, so the minimum size is measured on
  // DWM's frame when there is one.
  ledger.frameBounds = {27, 20, 38, 133};  // 11 wide by DWM's account
  EXPECT_FALSE(targetWindow(windows[0]->hwnd()));
  ledger.dwmBounds = false;
  screenProcs noDwm = table_;
  // Every query through this procedure now fails, and the window must still be a target: a missing
  // answer does not count against it.
  noDwm.windowInfo = [](HWND, DWORD, void*, DWORD) -> HRESULT { return E_NOTIMPL; };
  scopedScreenProcs scoped(noDwm);
  const RECT r = windows[0]->rect();
  EXPECT_EQ(targetWindow(windows[0]->hwnd())->bounds, (Rect{r.left, r.top, r.right, r.bottom}));
}

TEST_F(ScreenTest, WindowsAreListedTopmostFirstAndHitTestingAgrees) {
  auto a = fixtureWindow::start(rectArgs(100, 400, 200, 150) + L" --title first --child");
  auto b = fixtureWindow::start(rectArgs(150, 450, 200, 150) + L" --title second");
  ASSERT_TRUE(a && b);
  // Inside both windows: the first covers x 100 to 300 and y 400 to 550, the second x 150 to 350
  // and y 450 to 600.
  const Point overlap{200, 500};
  auto order = [&] {
    const auto list = openWindows();
    auto at = [&](HWND h) {
      // A window missing from the list gets the list's length as its position, so it ranks behind
      // every listed one; if both are missing, neither counts as first.
      return std::find_if(list.begin(), list.end(), [&](const windowTarget& t) { return t.handle == h; }) -
             list.begin();
    };
    return std::pair{at(a->hwnd()), at(b->hwnd())};
  };
  // Back to the first window at the end, so that each window is raised over the other at least
  // once, whichever started on top.
  for (HWND top : {a->hwnd(), b->hwnd(), a->hwnd()}) {
    SCOPED_TRACE(top == a->hwnd() ? "first on top" : "second on top");
    HWND bottom = top == a->hwnd() ? b->hwnd() : a->hwnd();
    // On a busy machine a fixture may still be settling (its own first showing can raise
    // it late): the raise is repeated until the list and the hit test see it, together.
    auto agree = [&] {
      // The zeros for place and size are ignored because of the flags; only the stacking order
      // changes, and the focus stays where it was.
      SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      const auto [ia, ib] = order();
      const bool listedFirst = top == a->hwnd() ? ia < ib : ib < ia;
      // The covered window also contains the point, so it must be denied: owning a point means
      // being on top there, not just enclosing it.
      return rootWindowAt(overlap) == top && listedFirst && windowOwnsPoint(top, overlap) &&
             !windowOwnsPoint(bottom, overlap);
    };
    EXPECT_TRUE(pumpUntil(agree)) << "the window list and the hit test never agreed on the raised window";
  }
  // The child button at the first window's corner belongs to its top-level window.
  const Point onChild{105, 405};
  // The hit must be a window other than the top-level one. Otherwise the button might not be there
  // yet, and the root lookup would pass without having climbed from a child.
  EXPECT_TRUE(pumpUntil([&] {
    SetWindowPos(a->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const HWND hit = WindowFromPoint(POINT{onChild.x, onChild.y});
    return hit && hit != a->hwnd() && rootWindowAt(onChild) == a->hwnd();
  })) << "the child is hit and its top-level window owns the point";

  // Off every screen there is no window, and only "no window" owns the point.
  const Point nowhere{-30000, -30000};
  EXPECT_EQ(rootWindowAt(nowhere), nullptr);
  EXPECT_TRUE(windowOwnsPoint(nullptr, nowhere));
  EXPECT_FALSE(windowOwnsPoint(a->hwnd(), nowhere));
}

TEST_F(ScreenTest, TitlesAreReadWholeUpTo511Units) {
  const std::wstring longTitle(600, L'x');
  auto cjk = fixtureWindow::start(rectArgs(700, 300, 100, 60) + L" --title \"聊天记录 😀 Timeline\"");
  // The 600 letters come back as the first 511: a title that is too long is cut, not dropped.
  auto cut = fixtureWindow::start(rectArgs(820, 300, 100, 60) + L" --title " + longTitle);
  ASSERT_TRUE(cjk && cut);
  // The emoji takes two UTF-16 units and four UTF-8 bytes, so the comparison also covers surrogate
  // pairs in the conversion.
  EXPECT_EQ(getWindowTitle(cjk->hwnd()), "聊天记录 😀 Timeline");
  EXPECT_EQ(getWindowTitle(cut->hwnd()), std::string(511, 'x'));
  EXPECT_EQ(getWindowTitle(nullptr), "");
}

TEST_F(ScreenTest, WheelReachesTheWindowUnderTheCursor) {
  auto w = fixtureWindow::start(rectArgs(400, 250, 200, 150) + L" --title wheel");
  ASSERT_TRUE(w);
  SetWindowPos(w->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(procs().cursorMove(500, 320));
  // Both waits are needed before the wheel: the pointer must have arrived, and the fixture must be
  // the window found under it, or the event would go elsewhere.
  ASSERT_TRUE(pumpUntil([&] { return cursorPosition() == Point{500, 320}; }));
  ASSERT_TRUE(pumpUntil([&] { return rootWindowAt({500, 320}) == w->hwnd(); }));

  EXPECT_TRUE(scrollWheel(-3));
  // The fixture appends each wheel event to its title. Three notches of 120 towards the user make
  // -360, in one event. Delivery is asynchronous, so the title is polled.
  EXPECT_TRUE(pumpUntil([&] { return getWindowTitle(w->hwnd()) == "wheel wheel -360"; })) << getWindowTitle(w->hwnd());
  EXPECT_TRUE(scrollWheel(1));
  // The earlier entry is still there, and one notch the other way adds 120 as a single new event.
  EXPECT_TRUE(pumpUntil([&] { return getWindowTitle(w->hwnd()) == "wheel wheel -360 wheel 120"; }))
      << getWindowTitle(w->hwnd());
  // Zero notches count as success.
  EXPECT_TRUE(scrollWheel(0));
}

TEST(PackedPoint, XLowYHigh) {
  // Each coordinate fills 32 bits. A negative x must not carry its sign into the upper half: -1024
  // is FFFFFC00, and above it 768 has to remain 00000300 in the last example.
  EXPECT_EQ(packedPoint({1, 2}), 0x0000000200000001ull);
  EXPECT_EQ(packedPoint({-1, -2}), 0xFFFFFFFEFFFFFFFFull);
  EXPECT_EQ(packedPoint({-1024, 768}), 0x00000300FFFFFC00ull);
}

}  // namespace
}  // namespace scrollcap::win
