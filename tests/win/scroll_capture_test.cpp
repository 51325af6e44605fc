// Long screenshots of a real scrolling window: the scroll_document fixture, scrolled by
// the wheel through the system, its frames read from the screen and stitched; the result
// is compared with the document the fixture wrote itself.
#include "win/scroll_capture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "core/fs/read_file.h"
#include "core/image/png.h"
#include "core/longshot/stitch.h"
#include "gdi_ledger.h"
#include "win/win_string.h"
#include "win/window_target.h"

namespace scrollcap::win {
namespace {

using namespace testing;

constexpr int headerRows = 48, footerRows = 28;

std::wstring tempPng(const wchar_t* name) {
  return tempPath(L"scrollcap-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name + L".png");
}

// A scroll_document process; its ground truth is read from the PNG it writes.
struct document {
  std::unique_ptr<fixtureWindow> window;
  RgbaImage truth;

  static document start(const std::wstring& args, const wchar_t* name) {
    const std::wstring truthPath = tempPng(name);
    DeleteFileW(truthPath.c_str());
    document d;
    d.window = fixtureWindow::start(args + L" --truth \"" + truthPath + L"\"", true, L"scroll_document.exe",
                                    L"ScrollcapScrollDocument");
    if (!d.window) return d;
    auto bytes = readFile(utf8String(truthPath), 64 << 20);
    DeleteFileW(truthPath.c_str());
    if (bytes && *bytes) {
      const auto& b = **bytes;
      if (auto png = decodePng({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()})) d.truth = std::move(*png);
    }
    return d;
  }
  Rect rect() const {
    const RECT r = window->rect();
    return {r.left, r.top, r.right, r.bottom};
  }
};

// Rows y0..y1 of `truth`, columns x0..x1.
RgbaImage truthPart(const RgbaImage& truth, Rect r) { return truth.sub(r).clone(); }

// "" when equal, else where they first differ.
std::string difference(const RgbaImage& got, const RgbaImage& want) {
  if (got.width() != want.width() || got.height() != want.height())
    return "size " + std::to_string(got.width()) + "×" + std::to_string(got.height()) + ", want " +
           std::to_string(want.width()) + "×" + std::to_string(want.height());
  for (int y = 0; y < got.height(); ++y)
    if (std::memcmp(got.row(got.bounds().y0 + y), want.row(want.bounds().y0 + y),
                    static_cast<std::size_t>(got.width()) * 4))
      return "row " + std::to_string(y) + " differs";
  return {};
}

struct progressLog {
  std::vector<scrollcapProgress> reports;
  std::function<void(scrollcapProgress)> callback() {
    return [this](scrollcapProgress p) { reports.push_back(p); };
  }
};

// Where nothing of the run's windows is: the cursor waits there between runs.
void pointerAway() { SetCursorPos(5, 795); }

class ScrollcapTest : public GdiCountingTest {
 protected:
  void SetUp() override {
    GdiCountingTest::SetUp();
    pointerAway();
  }
};

// What a perfect run grabs: the window at every offset the wheel reaches, 280 rows a
// step, the last one clamped at the end of the page; top of the content first.
std::vector<RgbaImage> idealFrames(const RgbaImage& truth, int windowRows) {
  const int view = windowRows - headerRows - footerRows;
  const int pageRows = truth.height() - headerRows - footerRows;
  std::vector<RgbaImage> frames;
  for (int offset = 0;; offset += 280) {
    const int at = std::min(offset, pageRows - view);
    RgbaImage frame(truth.width(), windowRows);
    for (int y = 0; y < windowRows; ++y) {
      const int from = y < headerRows          ? y
                       : y < headerRows + view ? headerRows + at + (y - headerRows)
                                               : truth.height() - (windowRows - y);
      std::memcpy(frame.row(y), truth.row(from), static_cast<std::size_t>(truth.width()) * 4);
    }
    frames.push_back(std::move(frame));
    if (at == pageRows - view) break;
  }
  return frames;
}

TEST_F(ScrollcapTest, WindowPickReproducesTheDocument) {
  struct Case {
    const char* label;
    std::wstring args;
    scrollStyle mode;
  };
  // 400 pixels wide: the overlap search compares frames up to 420 wide at full scale.
  // clang-format off
  const Case cases[] = {
      {"downwards", L"--doc article", automaticDown},
      {"upwards from the bottom", L"--doc article --bottom", automaticUp},
      {"a chat window found by its title", L"--doc chat --bottom --title \"微信 - 聊天记录\"", automaticScrollDirection},
      {"a chat window scrolled downwards", L"--doc chat --title \"群聊\"", automaticScrollDirection},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    document d = document::start(c.args + L" " + rectArgs(100, 60, 400, 600), L"window");
    ASSERT_TRUE(d.window);
    ASSERT_FALSE(d.truth.empty());
    auto target = targetWindow(d.window->hwnd());
    ASSERT_TRUE(target);
    const selection choice{target->bounds.intersect(virtualScreen()), *target, saveOnly};
    auto ctx = StopSignal::create();
    progressLog log;
    auto image = collectScrollcap(*ctx, choice, c.mode, log.callback());
    ASSERT_TRUE(image) << image.error().text();
    EXPECT_EQ(difference(image->image, d.truth), "");
    // The engine makes the PNG along with the picture, while scrolling downwards and at the
    // end upwards.
    ASSERT_TRUE(image->png);
    {
      auto decoded = decodePng(image->png->joined());
      ASSERT_TRUE(decoded) << decoded.error().text();
      EXPECT_EQ(difference(*decoded, d.truth), "");
    }
    const std::size_t frames = idealFrames(d.truth, 600).size();
    ASSERT_EQ(log.reports.size(), frames + 1);
    for (std::size_t i = 0; i < frames; ++i)
      EXPECT_EQ(log.reports[i], (scrollcapProgress{static_cast<std::int64_t>(i + 1), false}));
    EXPECT_EQ(log.reports.back(), (scrollcapProgress{static_cast<std::int64_t>(frames), true}));
    pointerAway();
  }
}

TEST_F(ScrollcapTest, WideWindowIsGrabbedExactlyAndStitchedByTheRules) {
  // 480 wide, the frames are matched on copies reduced to 420 columns, whose row
  // rounding can move a seam by a row; the grabbed frames themselves must be exact, so
  // the result is what the stitcher makes of the ideal frames.
  document d = document::start(L"--doc chat " + rectArgs(100, 60, 480, 600), L"wide");
  ASSERT_TRUE(d.window && !d.truth.empty());
  auto target = targetWindow(d.window->hwnd());
  ASSERT_TRUE(target);
  auto ctx = StopSignal::create();
  auto image = collectScrollcap(*ctx, {target->bounds, *target, saveOnly}, automaticDown, [](scrollcapProgress) {});
  ASSERT_TRUE(image) << image.error().text();
  auto ideal = stitchFrames(idealFrames(d.truth, 600));
  ASSERT_TRUE(ideal);
  EXPECT_EQ(difference(image->image, *ideal), "");
}

TEST_F(ScrollcapTest, RegionOverTheDocumentReproducesItsColumns) {
  document d = document::start(L"--doc article " + rectArgs(100, 60, 400, 600), L"region");
  ASSERT_TRUE(d.window && !d.truth.empty());
  // The scrolled part only, a little in from both sides: no toolbar, no status bar.
  const Rect r = d.rect();
  const Rect region{r.x0 + 20, r.y0 + headerRows, r.x1 - 30, r.y1 - footerRows};
  auto ctx = StopSignal::create();
  auto image = collectScrollcap(*ctx, {region, {}, saveOnly}, automaticDown, [](scrollcapProgress) {});
  ASSERT_TRUE(image) << image.error().text();
  EXPECT_EQ(difference(image->image, truthPart(d.truth, {20, headerRows, 370, d.truth.height() - footerRows})), "");
}

TEST_F(ScrollcapTest, TooSmallSelectionsFailAtOnce) {
  struct Case {
    Rect rect;
    bool refused;
  };
  auto ctx = StopSignal::create();
  ctx->cancel();  // an accepted size then ends at the first settle time, as a cancel
  for (const Case& c : {Case{{0, 0, 119, 500}, true}, Case{{0, 0, 500, 119}, true}, Case{{0, 0, 120, 120}, false}}) {
    auto image = collectScrollcap(*ctx, {c.rect, {}, saveOnly}, automaticDown, [](scrollcapProgress) {});
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().text() == "长截图区域太小，请重新选择", c.refused) << image.error().text();
    EXPECT_EQ(image.error().isCancellation(), !c.refused);
    EXPECT_EQ(image.error().kind(), c.refused ? errorKind::badSelection : errorKind::cancelled);
  }
}

TEST_F(ScrollcapTest, AWindowThatMovesOrGoesAwayEndsTheRun) {
  enum class change { move, close, minimise };
  struct Case {
    const char* label;
    scrollStyle mode;
    change what;
    std::int64_t atFrame;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {"moved during an automatic run", automaticDown, change::move, 2, "目标窗口已移动、关闭或最小化"},
      {"closed during a manual run", manualDown, change::close, 1, "目标窗口已移动、关闭或最小化"},
      {"minimised during a manual run", manualDown, change::minimise, 1, "目标窗口已移动、关闭或最小化"},
      // The wheel comes before the next grab: the centre is no longer over the window.
      {"closed during an automatic run", automaticDown, change::close, 2, "目标滚动区已被遮挡，请重新截图"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    document d = document::start(L"--doc article " + rectArgs(100, 60, 400, 600), L"changed");
    ASSERT_TRUE(d.window);
    auto target = targetWindow(d.window->hwnd());
    ASSERT_TRUE(target);
    auto ctx = StopSignal::create();
    HWND hwnd = d.window->hwnd();
    auto image = collectScrollcap(*ctx, {target->bounds, *target, saveOnly}, c.mode, [&](scrollcapProgress p) {
      if (p.frames != c.atFrame || p.finish) return;
      switch (c.what) {
        case change::move:
          SetWindowPos(hwnd, nullptr, 110, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          break;
        case change::close: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case change::minimise: ShowWindow(hwnd, SW_MINIMIZE); break;
      }
    });
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().text(), c.text);
    EXPECT_EQ(image.error().kind(), errorKind::targetLost);
    pointerAway();
  }
}

// What the input refusals below fake: the document's process as an elevated program,
// or a pointer the system will not move; and how many wheel events were sent.
std::atomic<DWORD> elevatedProcess = 0;
std::atomic<bool> pointerStuck = false;
std::atomic<int> wheelsSent = 0;

TEST_F(ScrollcapTest, InputThatCannotReachTheWindowFailsBeforeAnyWheelIsSent) {
  struct Case {
    const char* label;
    bool elevated, stuck;
  };
  // clang-format off
  const Case cases[] = {
      // SendInput reports a wheel event to an elevated program as sent; Windows drops it.
      {"the target runs elevated, we do not", true, false},
      // The wheel would scroll whatever is under the pointer instead.
      {"the pointer cannot be moved over the target", false, true},
  };
  // clang-format on
  screenProcs table = table_;
  table.processIntegrity = [](DWORD pid) -> DWORD {
    return pid == elevatedProcess ? SECURITY_MANDATORY_HIGH_RID : SECURITY_MANDATORY_MEDIUM_RID;
  };
  table.cursorMove = [](int x, int y) -> BOOL { return pointerStuck ? FALSE : SetCursorPos(x, y); };
  table.sendInput = [](UINT n, LPINPUT in, int size) -> UINT {
    for (UINT i = 0; i < n; ++i) wheelsSent += in[i].type == INPUT_MOUSE && (in[i].mi.dwFlags & MOUSEEVENTF_WHEEL);
    return SendInput(n, in, size);
  };
  const scopedScreenProcs scoped(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    document d = document::start(L"--doc article " + rectArgs(100, 60, 400, 600), L"refused");
    ASSERT_TRUE(d.window);
    auto target = targetWindow(d.window->hwnd());
    ASSERT_TRUE(target);
    DWORD pid = 0;
    GetWindowThreadProcessId(d.window->hwnd(), &pid);
    elevatedProcess = c.elevated ? pid : 0;
    pointerStuck = c.stuck;
    wheelsSent = 0;
    auto ctx = StopSignal::create();
    auto image = collectScrollcap(*ctx, {target->bounds, *target, saveOnly}, automaticDown, [](scrollcapProgress) {});
    pointerStuck = false;
    elevatedProcess = 0;
    ASSERT_FALSE(image) << "a run whose input went nowhere was reported as a picture";
    EXPECT_EQ(image.error().text(), "无法向目标窗口发送滚动操作");
    EXPECT_EQ(image.error().kind(), errorKind::system);
    EXPECT_EQ(wheelsSent.load(), 0);
    pointerAway();
  }
}

TEST_F(ScrollcapTest, AClickEndsTheRunWithTheFramesSoFar) {
  document d = document::start(L"--doc article " + rectArgs(100, 60, 400, 600), L"click");
  ASSERT_TRUE(d.window && !d.truth.empty());
  auto target = targetWindow(d.window->hwnd());
  ASSERT_TRUE(target);
  auto ctx = StopSignal::create();
  auto image = collectScrollcap(*ctx, {target->bounds, *target, saveOnly}, automaticDown, [](scrollcapProgress p) {
    if (p.frames != 3) return;
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
  });
  ASSERT_TRUE(image) << image.error().text();
  // Three frames of 524 rows, 280 new rows each after the first: the top of the document,
  // followed by the status bar.
  const int body = 600 - headerRows - footerRows;
  const int rows = headerRows + body + 2 * 280;
  ASSERT_EQ(image->image.height(), rows + footerRows);
  EXPECT_EQ(difference(image->image.sub({0, 0, 400, rows}).clone(), truthPart(d.truth, {0, 0, 400, rows})), "");
  EXPECT_EQ(difference(image->image.sub({0, rows, 400, rows + footerRows}).clone(),
                       truthPart(d.truth, {0, d.truth.height() - footerRows, 400, d.truth.height()})),
            "");
}

}  // namespace
}  // namespace scrollcap::win
