// The real editor under a real window system: editPicture runs on a thread of its own, as
// on the capture's task, and the test drives it with synthetic mouse and keyboard input.
#include "win/editor_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

#include "support/pictures.h"
#include "win/gdi_capture.h"
#include "win/win_string.h"
#include "win/window_target.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using namespace testing;
using scrollcap::testing::detailed;
using annotate::editorOutcome;

constexpr std::uint32_t red = 0xE53935;

std::uint32_t rgbAt(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.at(x, y);
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// editPicture on a thread of its own; closed if still open at the end.
class editorRun {
 public:
  editorRun(capturedPicture picture, selection picked) {
    thread_ = std::thread([this, picture = std::move(picture), picked] {
      auto r = editPicture(picture, picked);
      std::lock_guard lock(mutex_);
      result_.emplace(std::move(r));
    });
  }
  ~editorRun() {
    if (!done())
      if (HWND w = editor()) PostMessageW(w, WM_CLOSE, 0, 0);
    pumpUntil([&] { return done(); }, 5000);
    thread_.join();
  }
  static HWND editor() { return FindWindowW(editorClass, nullptr); }
  HWND waitShown() {
    HWND w = nullptr;
    pumpUntil([&] { return (w = editor()) && IsWindowVisible(w) && GetForegroundWindow() == w; });
    return w;
  }
  bool done() {
    std::lock_guard lock(mutex_);
    return result_.has_value();
  }
  bool waitDone() { return pumpUntil([&] { return done(); }); }
  Result<app::editedPicture> result() {
    std::lock_guard lock(mutex_);
    return *result_;
  }
  static bool pressHandled() {
    HWND w = editor();
    GUITHREADINFO info{sizeof info};
    return w && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) && info.hwndCapture == w;
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::optional<Result<app::editedPicture>> result_;
};

COLORREF screenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}
bool shows(int x, int y, std::uint32_t rgb) {
  const COLORREF want = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  return pumpUntil([&] { return screenPixel(x, y) == want; }, 5000);
}

// A drag the editor sees as a person's: the press handled before the pointer moves, the
// shape on the screen before the release.
bool drag(Point from, Point to, Point showing, std::uint32_t colour) {
  movePointer(from.x, from.y);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  if (!pumpUntil(editorRun::pressHandled)) return false;
  movePointer((from.x + to.x) / 2, (from.y + to.y) / 2);
  movePointer(to.x, to.y);
  const bool shown = shows(showing.x, showing.y, colour);
  sendMouse(MOUSEEVENTF_LEFTUP);
  return shown && pumpUntil([] { return !editorRun::pressHandled(); });
}

// `vk` pressed while `modifier` is held.
void chord(WORD modifier, WORD vk) {
  INPUT in[4]{};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[3].ki.wVk = modifier;
  in[1].ki.wVk = in[2].ki.wVk = vk;
  in[2].ki.dwFlags = in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, in, sizeof(INPUT));
}
void ctrlKey(WORD vk) { chord(VK_CONTROL, vk); }

class EditorWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(editorRun::editor(), nullptr) << "the editor was left on screen"; }
  // A region of 240 × 160 at 200,150 holding the detailed picture.
  const Rect place{200, 150, 440, 310};
  const RgbaImage original = detailed(240, 160);
  capturedPicture picture() const { return {.image = original, .place = place, .dpi = 96}; }
  selection picked(outputChoice output = saveOnly) const { return {place, {}, output, 96}; }
};

TEST_F(EditorWindowTest, ARectangleDrawnWithTheMouseGoesOutInThePictureWithTheOutputChosen) {
  editorRun run(picture(), picked(copyOnly));
  ASSERT_TRUE(run.waitShown());
  // The picture is shown where it was taken, exactly.
  EXPECT_TRUE(shows(place.x0 + 100, place.y0 + 100, rgbAt(original, 100, 100)));
  sendKey('R');
  ASSERT_TRUE(drag({220, 170}, {300, 230}, {221, 200}, red));
  // A frame shows again only what changed: undone, the picture is back on the screen where
  // the outline was; done again, the outline.
  ctrlKey('Z');
  EXPECT_TRUE(shows(221, 200, rgbAt(original, 21, 50))) << "the undone outline stayed on the screen";
  EXPECT_TRUE(shows(260, 171, rgbAt(original, 60, 21)));
  ctrlKey('Y');
  EXPECT_TRUE(shows(221, 200, red));
  sendKey('3');
  sendKey(VK_RETURN);
  ASSERT_TRUE(run.waitDone());
  auto edited = run.result();
  ASSERT_TRUE(edited) << edited.error().text();
  EXPECT_EQ(edited->end, editorOutcome::finish);
  EXPECT_EQ(edited->output, saveAndCopy);
  const capturedPicture& out = edited->picture;
  ASSERT_EQ(out.image.width(), 240);
  ASSERT_EQ(out.image.height(), 160);
  EXPECT_EQ(out.place, place);
  EXPECT_EQ(out.dpi, 96);
  EXPECT_FALSE(out.png) << "a changed picture carries no PNG made before";
  // The outline, four pixels inside the dragged box 20,20 – 100,80; the rest untouched.
  for (const auto& [x, y] : {std::pair{21, 50}, {60, 21}, {98, 50}, {60, 78}}) EXPECT_EQ(rgbAt(out.image, x, y), red) << x << "," << y;
  for (const auto& [x, y] : {std::pair{60, 50}, {10, 10}, {150, 100}, {239, 159}, {0, 0}})
    EXPECT_EQ(rgbAt(out.image, x, y), rgbAt(original, x, y)) << x << "," << y;
}

TEST_F(EditorWindowTest, AMosaicUndoneAndRedoneCoversItsAreaWithUniformCells) {
  editorRun run(picture(), picked());
  ASSERT_TRUE(run.waitShown());
  sendKey('X');
  // 8 × 4 cells of 12 pixels at 24,36 in the picture.
  const Rect area{24, 36, 24 + 96, 36 + 48};
  const std::uint32_t before = rgbAt(original, area.x0 + 1, area.y0 + 1);
  movePointer(place.x0 + area.x0, place.y0 + area.y0);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(pumpUntil(editorRun::pressHandled));
  movePointer(place.x0 + area.x1, place.y0 + area.y1);
  ASSERT_TRUE(pumpUntil([&] {
    const COLORREF c = screenPixel(place.x0 + area.x0 + 1, place.y0 + area.y0 + 1);
    return c != RGB(before >> 16, before >> 8 & 0xFF, before & 0xFF);
  }, 5000)) << "the mosaic did not follow the pointer";
  sendMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(pumpUntil([] { return !editorRun::pressHandled(); }));
  ctrlKey('Z');
  ASSERT_TRUE(shows(place.x0 + area.x0 + 1, place.y0 + area.y0 + 1, before)) << "Ctrl+Z did not take the mosaic away";
  ctrlKey('Y');
  ctrlKey('C');
  ASSERT_TRUE(run.waitDone());
  auto edited = run.result();
  ASSERT_TRUE(edited) << edited.error().text();
  EXPECT_EQ(edited->end, editorOutcome::copy);
  const RgbaImage& out = edited->picture.image;
  int survivors = 0;
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      const int cx = area.x0 + (x - area.x0) / 12 * 12, cy = area.y0 + (y - area.y0) / 12 * 12;
      EXPECT_EQ(rgbAt(out, x, y), rgbAt(out, cx, cy)) << "a cell is not uniform at " << x << "," << y;
      survivors += rgbAt(out, x, y) == rgbAt(original, x, y);
    }
  EXPECT_LE(survivors, 32) << "more original pixels survived than there are cells";
  EXPECT_EQ(rgbAt(out, area.x1, area.y1), rgbAt(original, area.x1, area.y1)) << "the mosaic went past its area";
}

TEST_F(EditorWindowTest, TheSelectionCanChangeUntilSomethingIsDrawn) {
  // Shift+Right grows the right edge over the frozen screen; Ctrl+Down moves it all ten down.
  editorRun run(picture(), picked());
  ASSERT_TRUE(run.waitShown());
  chord(VK_SHIFT, VK_RIGHT);
  ctrlKey(VK_DOWN);
  sendKey(VK_RETURN);
  ASSERT_TRUE(run.waitDone());
  auto edited = run.result();
  ASSERT_TRUE(edited) << edited.error().text();
  EXPECT_EQ(edited->picture.place, (Rect{200, 160, 441, 320}));
  ASSERT_EQ(edited->picture.image.width(), 241);
  // Its top rows are the picture's rows ten down.
  EXPECT_EQ(rgbAt(edited->picture.image, 5, 0), rgbAt(original, 5, 10));
  EXPECT_EQ(rgbAt(edited->picture.image, 200, 149), rgbAt(original, 200, 159));
}

TEST_F(EditorWindowTest, ALongScreenshotScrollsAndItsMarksLandWhereTheyWereDrawn) {
  // 300 × 3000, taller than any screen: a window of its own, at its own size.
  const RgbaImage tall = detailed(300, 3000);
  editorRun run({.image = tall, .dpi = 96}, {{100, 100, 400, 500}, {}, saveOnly, 96});
  HWND window = run.waitShown();
  ASSERT_TRUE(window);
  EXPECT_EQ(getWindowTitle(window), "Scrollcap · 标注长截图");
  RECT client{};
  GetClientRect(window, &client);
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  // A rectangle well inside the picture's view, then one wheel notch down, then the same
  // strokes again: the second lands 120 picture rows below the first.
  // The picture stands in the middle of the window's width.
  const int middle = corner.x + client.right / 2;
  const Point a{middle - 110, corner.y + 200}, b{middle - 30, corner.y + 260};
  ASSERT_TRUE(drag(a, b, {a.x + 1, a.y + 30}, red));
  const COLORREF before = screenPixel(a.x + 60, a.y + 200);
  movePointer(a.x + 60, a.y + 100);
  INPUT wheel{};
  wheel.type = INPUT_MOUSE;
  wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
  wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  SendInput(1, &wheel, sizeof wheel);
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(a.x + 60, a.y + 200) != before; }, 5000)) << "the wheel did not scroll";
  ASSERT_TRUE(drag(a, b, {a.x + 1, a.y + 30}, red));
  ctrlKey('C');
  ASSERT_TRUE(run.waitDone());
  auto edited = run.result();
  ASSERT_TRUE(edited) << edited.error().text();
  EXPECT_EQ(edited->end, editorOutcome::copy);
  const RgbaImage& out = edited->picture.image;
  ASSERT_EQ(out.width(), 300);
  ASSERT_EQ(out.height(), 3000);
  EXPECT_TRUE(edited->picture.place.empty());
  // The first rectangle's corner is the first red pixel of the picture.
  std::optional<Point> first;
  for (int y = 0; y < out.height() && !first; ++y)
    for (int x = 0; x < out.width() && !first; ++x)
      if (rgbAt(out, x, y) == red && rgbAt(tall, x, y) != red) first = Point{x, y};
  ASSERT_TRUE(first);
  // Picture pixels from window pixels are fractions, so a stroke's edges are blended: its
  // fully red pixels are within two of where they were measured.
  const auto redNear = [&](int x, int y) {
    for (int dx = -2; dx <= 2; ++dx)
      if (rgbAt(out, x + dx, y) == red) return true;
    return false;
  };
  for (const int dy : {0, 120}) {
    EXPECT_TRUE(redNear(first->x + 1, first->y + dy + 30)) << dy;
    EXPECT_TRUE(redNear(first->x + 78, first->y + dy + 30)) << dy;
    EXPECT_EQ(rgbAt(out, first->x + 40, first->y + dy + 30), rgbAt(tall, first->x + 40, first->y + dy + 30)) << dy;
  }
  EXPECT_EQ(rgbAt(out, 150, 2900), rgbAt(tall, 150, 2900));
}

TEST_F(EditorWindowTest, RightClicksAndEscNeverLoseAMarkSilently) {
  {
    // Nothing drawn: a right click goes back to picking.
    editorRun run(picture(), picked());
    ASSERT_TRUE(run.waitShown());
    movePointer(300, 200);
    sendMouse(MOUSEEVENTF_RIGHTDOWN);
    sendMouse(MOUSEEVENTF_RIGHTUP);
    ASSERT_TRUE(run.waitDone());
    ASSERT_TRUE(run.result());
    EXPECT_EQ(run.result()->end, editorOutcome::repick);
  }
  {
    // A mark drawn: a right click keeps it, and the editor.
    editorRun run(picture(), picked());
    ASSERT_TRUE(run.waitShown());
    sendKey('R');
    ASSERT_TRUE(drag({220, 170}, {300, 230}, {221, 200}, red));
    movePointer(350, 260);
    sendMouse(MOUSEEVENTF_RIGHTDOWN);
    sendMouse(MOUSEEVENTF_RIGHTUP);
    ctrlKey('C');
    ASSERT_TRUE(run.waitDone());
    auto edited = run.result();
    ASSERT_TRUE(edited) << edited.error().text();
    EXPECT_EQ(edited->end, editorOutcome::copy) << "a right click with a mark drawn ended the editor";
    EXPECT_EQ(rgbAt(edited->picture.image, 21, 50), red) << "a right click removed the mark";
  }
  {
    // Esc with a mark drawn: nothing goes out.
    editorRun run(picture(), picked());
    ASSERT_TRUE(run.waitShown());
    sendKey('R');
    ASSERT_TRUE(drag({220, 170}, {300, 230}, {221, 200}, red));
    sendKey(VK_ESCAPE);
    ASSERT_TRUE(run.waitDone());
    ASSERT_TRUE(run.result());
    EXPECT_EQ(run.result()->end, editorOutcome::cancel);
    EXPECT_TRUE(run.result()->picture.image.empty());
  }
}

}  // namespace
}  // namespace scrollcap::win
