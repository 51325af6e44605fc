// Pins on the screen: a picture at its place pixel for pixel, the wheel's zoom about the
// pointer, Ctrl and the wheel see-through, the keys that close and the clicks that do not.
#include "win/pin_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/pictures.h"
#include "win/win_string.h"
#include "win/window_target.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using namespace testing;
using scrollcap::testing::detailed;

COLORREF screenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

COLORREF pictureColour(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.at(image.bounds().x0 + x, image.bounds().y0 + y);
  return RGB(p[0], p[1], p[2]);
}

void wheel(int notches, bool ctrl) {
  if (ctrl) {
    INPUT down{.type = INPUT_KEYBOARD};
    down.ki.wVk = VK_CONTROL;
    SendInput(1, &down, sizeof down);
  }
  INPUT turn{.type = INPUT_MOUSE};
  turn.mi.dwFlags = MOUSEEVENTF_WHEEL;
  turn.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
  SendInput(1, &turn, sizeof turn);
  if (ctrl) {
    INPUT up{.type = INPUT_KEYBOARD};
    up.ki.wVk = VK_CONTROL;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &up, sizeof up);
  }
}

RECT windowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

class PinWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    board.closeAll();
    EXPECT_TRUE(pumpUntil([&] { return board.count() == 0; }, 5000));
  }
  const Rect place{300, 200, 540, 360};
  const RgbaImage original = detailed(240, 160);
  PinBoard board;
};

TEST_F(PinWindowTest, APinShowsThePictureAtItsPlacePixelForPixelAndEscClosesIt) {
  auto made = board.pin({.image = original, .place = place, .dpi = 96}, {10, 10});
  ASSERT_TRUE(made) << made.error().text();
  HWND w = *made;
  EXPECT_EQ(getWindowTitle(w), "贴图 1");
  const RECT r = windowRect(w);
  EXPECT_EQ(r.left, place.x0 - 1);
  EXPECT_EQ(r.right, place.x1 + 1) << "a frame of one pixel around the picture";
  for (const auto& [x, y] : {std::pair{0, 0}, {239, 0}, {120, 80}, {0, 159}, {239, 159}, {57, 113}})
    EXPECT_TRUE(pumpUntil([&] { return screenPixel(place.x0 + x, place.y0 + y) == pictureColour(original, x, y); }, 5000))
        << x << "," << y;
  EXPECT_EQ(screenPixel(place.x0 - 1, place.y0 + 50), RGB(0x1E, 0x88, 0xE5)) << "the frame";
  ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == w; }, 5000));
  sendKey(VK_ESCAPE);
  EXPECT_TRUE(pumpUntil([&] { return board.count() == 0 && !IsWindow(w); }, 5000)) << "Esc did not close the pin";
}

TEST_F(PinWindowTest, TheWheelZoomsAboutThePointerAndCtrlWithItMakesThePinSeeThrough) {
  auto made = board.pin({.image = original, .place = place, .dpi = 96}, {10, 10});
  ASSERT_TRUE(made) << made.error().text();
  HWND w = *made;
  ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == w; }, 5000));
  // The pointer on picture pixel 60,40; four notches double the picture about it.
  movePointer(place.x0 + 60, place.y0 + 40);
  wheel(4, false);
  ASSERT_TRUE(pumpUntil([&] { return windowRect(w).right - windowRect(w).left == 2 * 240 + 2; }, 5000))
      << "four notches did not double the pin";
  const RECT r = windowRect(w);
  EXPECT_EQ(r.bottom - r.top, 2 * 160 + 2);
  EXPECT_EQ(r.left + 1, place.x0 + 60 - 120) << "the pixel under the pointer stays under it";
  EXPECT_EQ(r.top + 1, place.y0 + 40 - 80);
  // Picture pixel 100,70 is now the two by two at 200,140 from the picture's corner.
  const COLORREF solid = pictureColour(original, 100, 70);
  EXPECT_TRUE(pumpUntil([&] { return screenPixel(r.left + 1 + 201, r.top + 1 + 141) == solid; }, 5000));
  // Half see-through over what is under it.
  const COLORREF under = [&] {
    ShowWindow(w, SW_HIDE);
    pumpUntil([&] { return screenPixel(r.left + 1 + 201, r.top + 1 + 141) != solid; }, 5000);
    const COLORREF c = screenPixel(r.left + 1 + 201, r.top + 1 + 141);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    return c;
  }();
  SetForegroundWindow(w);
  ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == w; }, 5000));
  wheel(-5, true);
  const auto blended = [&] {
    const COLORREF c = screenPixel(r.left + 1 + 201, r.top + 1 + 141);
    for (int shift : {0, 8, 16}) {
      const int want = (((solid >> shift) & 0xFF) + ((under >> shift) & 0xFF)) / 2;
      if (std::abs(static_cast<int>((c >> shift) & 0xFF) - want) > 3) return false;
    }
    return true;
  };
  EXPECT_TRUE(pumpUntil(blended, 5000)) << "the screen does not show half of each: " << std::hex
                                        << screenPixel(r.left + 1 + 201, r.top + 1 + 141) << " over " << under
                                        << " of " << solid;
}

TEST_F(PinWindowTest, ADoubleClickClosesOneARightClickNothingAndAllCanBeClosedAtOnce) {
  auto first = board.pin({.image = original, .place = place, .dpi = 96}, {10, 10});
  auto second = board.pin({.image = detailed(100, 80), .dpi = 96}, {900, 500});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(getWindowTitle(*second), "贴图 2");
  const RECT r = windowRect(*second);
  EXPECT_EQ((r.left + r.right) / 2, 900) << "a picture without a place is centred on the pointer";
  movePointer(place.x0 + 20, place.y0 + 20);
  sendMouse(MOUSEEVENTF_RIGHTDOWN);
  sendMouse(MOUSEEVENTF_RIGHTUP);
  pumpUntil([] { return false; }, 500);
  EXPECT_EQ(board.count(), 2u) << "a right click closed a pin";
  for (int i = 0; i < 2; ++i) {
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    sendMouse(MOUSEEVENTF_LEFTUP);
  }
  ASSERT_TRUE(pumpUntil([&] { return board.count() == 1; }, 5000)) << "a double-click did not close the pin";
  EXPECT_FALSE(IsWindow(*first));
  board.closeAll();
  EXPECT_TRUE(pumpUntil([&] { return board.count() == 0 && !IsWindow(*second); }, 5000));
}

}  // namespace
}  // namespace scrollcap::win
