// Pins on the screen: a picture at its place pixel for pixel, the wheel's zoom about the
// pointer, Ctrl and the wheel see-through, the keys that close and the clicks that do not,
// the menu from the mouse and the keyboard, what a pin asks of the program, and what a
// screen reader hears.
#include "win/pin_window.h"

#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/pictures.h"
#include "win/handle.h"
#include "win/win_string.h"
#include "win/window_target.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using namespace testing;
using scrollcap::testing::detailed;

// Reads the desktop as displayed, in screen coordinates, so it sees whatever lies on top there and
// not only the pin. Drawing takes a while to arrive, which is why most callers poll it with
// `pumpUntil`.
COLORREF screenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

COLORREF pictureColour(const RgbaImage& image, int x, int y) {
  // The position counts from the picture's top left corner; adding the origin of its bounds keeps
  // this right for an image that does not start at 0,0. Alpha is left out, as a COLORREF has no
  // use for it here.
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
  // One notch is WHEEL_DELTA, and a negative number turns the wheel back. The cast wraps the
  // negative value, and Windows reads the field as signed again.
  turn.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
  SendInput(1, &turn, sizeof turn);
  // Ctrl has to be released again, or it would stay down for the input that follows.
  if (ctrl) {
    INPUT up{.type = INPUT_KEYBOARD};
    up.ki.wVk = VK_CONTROL;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &up, sizeof up);
  }
}

// A pin's menu, as seen from another thread while the pin's thread is in the menu's loop.
struct shownMenu {
  // Both lists have one entry per menu position, separators included, so an index into one fits
  // the other. The rectangles are in screen coordinates.
  std::vector<std::string> labels;  // separators as "-"
  std::vector<RECT> items;
};

// Waits for a menu to show, reads it, then does `then` with it (from that other thread).
std::thread whenMenuShows(std::function<void(const shownMenu&)> then, std::atomic<bool>& seen) {
  // The caller must join the returned thread and keep `seen`, and whatever `then` refers to, alive
  // until then. `then` is moved into the thread, while `seen` is held by reference.
  return std::thread([then = std::move(then), &seen] {
    const auto deadline = GetTickCount64() + 10000;
    HWND menuWindow = nullptr;
    while (GetTickCount64() < deadline) {
      // "#32768" is the window class Windows uses for menus.
      menuWindow = FindWindowW(L"#32768", nullptr);
      if (menuWindow && IsWindowVisible(menuWindow)) break;
      // A menu window that exists but is hidden does not count. Without the reset, running out of
      // time would leave its handle behind and it would be taken for an open menu.
      menuWindow = nullptr;
      Sleep(20);
    }
    if (!menuWindow) return;
    shownMenu m;
    // The menu's thread answers this message from within its menu loop, so it works although the
    // pin's thread is busy there.
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[64] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      // A separator has no text, so the zeroed buffer stays empty and becomes "-".
      m.labels.push_back(text[0] ? utf8String(text) : "-");
      RECT r{};
      GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r);
      m.items.push_back(r);
    }
    // Set before `then` runs, so the test can tell that a menu appeared even if what `then` does
    // has no effect.
    seen = true;
    then(m);
  });
}

void clickAt(const RECT& r) {
  // Aims at the middle of the rectangle. The move event after placing the cursor lets the menu
  // notice the pointer before the button goes down.
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  sendMouse(MOUSEEVENTF_MOVE);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  sendMouse(MOUSEEVENTF_LEFTUP);
}

void pressWith(WORD modifier, WORD vk) {
  INPUT in[4]{};
  for (auto& i : in) i.type = INPUT_KEYBOARD;
  // The modifier goes down first and comes up last, so the key is pressed and released while it is
  // held. Sending all four at once keeps other input from getting in between.
  in[0].ki.wVk = modifier;
  in[1].ki.wVk = vk;
  in[2].ki.wVk = vk;
  in[2].ki.dwFlags = KEYEVENTF_KEYUP;
  in[3].ki.wVk = modifier;
  in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, in, sizeof(INPUT));
}

// What the client object of `w` tells a screen reader: its name and description.
std::pair<std::string, std::string> readerHears(HWND w) {
  com_ptr<IAccessible> acc;
  if (FAILED(AccessibleObjectFromWindow(w, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(acc.GetAddressOf()))))
    return {};
  VARIANT self{};
  self.vt = VT_I4;
  // CHILDID_SELF asks about the client object itself and not one of its children.
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr, description = nullptr;
  acc->get_accName(self, &name);
  acc->get_accDescription(self, &description);
  // A string that was not supplied stays null and becomes empty text. The copies are made before
  // the BSTRs are freed, and freeing a null one is allowed.
  std::pair<std::string, std::string> out{name ? utf8String(name) : "", description ? utf8String(description) : ""};
  SysFreeString(name);
  SysFreeString(description);
  return out;
}

class PinWindowTest : public ::testing::Test {
 protected:
  // Closes what a test left open, also after a failed assertion. The pins must be gone before the
  // fixture is destroyed: `requests` is declared after `board`, so it is destroyed first, and the
  // board's callback writes to it.
  void TearDown() override {
    board.closeAll();
    EXPECT_TRUE(pumpUntil([&] { return board.count() == 0; }, 5000));
  }
  void SetUp() override {
    board.onRequest = [this](app::pinRequest r) { requests.push_back(std::move(r)); };
  }
  // 240 by 160, the same as the picture below, so a pin put here starts at 100 %.
  const Rect place{300, 200, 540, 360};
  const RgbaImage original = detailed(240, 160);
  PinBoard board;
  std::vector<app::pinRequest> requests;
};

TEST_F(PinWindowTest, APinShowsThePictureAtItsPlacePixelForPixelAndEscClosesIt) {
  auto made = board.pin({.image = original, .place = place, .dpi = 96}, {10, 10});
  ASSERT_TRUE(made) << made.error().text();
  HWND w = *made;
  EXPECT_EQ(getWindowTitle(w), "贴图 1");
  EXPECT_EQ(board.pictureArea(w), place);
  // The four corners, the middle and one more point. 239 and 159 are the last column and row, so a
  // picture shifted or scaled by one pixel is noticed.
  for (const auto& [x, y] : {std::pair{0, 0}, {239, 0}, {120, 80}, {0, 159}, {239, 159}, {57, 113}})
    EXPECT_TRUE(pumpUntil([&] { return screenPixel(place.x0 + x, place.y0 + y) == pictureColour(original, x, y); }, 5000))
        << x << "," << y;
  // The place excludes its right edge: the picture covers columns 300 to 539, so the frame is at
  // 299 on the left and at 540, which is `x1`, on the right.
  EXPECT_EQ(screenPixel(place.x0 - 1, place.y0 + 50), RGB(0x1E, 0x88, 0xE5)) << "a frame of one pixel";
  EXPECT_EQ(screenPixel(place.x1, place.y0 + 50), RGB(0x1E, 0x88, 0xE5));
  // Room for a shadow beyond the frame.
  RECT outer{};
  GetWindowRect(w, &outer);
  EXPECT_LT(outer.left, place.x0 - 1);
  // Simulated keys go to the foreground window, so Esc may be sent only once the pin is in front.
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
  ASSERT_TRUE(pumpUntil([&] { return board.pictureArea(w).width() == 2 * 240; }, 5000))
      << "four notches did not double the pin";
  const Rect a = board.pictureArea(w);
  const RECT r{a.x0 - 1, a.y0 - 1, a.x1 + 1, a.y1 + 1};  // the frame's corner, as before
  EXPECT_EQ(a.height(), 2 * 160);
  // The pointer is at 360,240, which is 60,40 from the picture's corner. At double size that pixel
  // is 120,80 from the corner, so the corner moves to 240,160.
  EXPECT_EQ(a.x0, place.x0 + 60 - 120) << "the pixel under the pointer stays under it";
  EXPECT_EQ(a.y0, place.y0 + 40 - 80);
  EXPECT_EQ(readerHears(w).second, "240 × 160 像素，显示为 480 × 320，缩放 200%，不透明度 100%");
  // Picture pixel 100,70 is now the two by two at 200,140 from the picture's corner.
  const COLORREF solid = pictureColour(original, 100, 70);
  // `r.left + 1` is the picture's left edge again. The offset 201,141 is the lower right pixel of
  // the enlarged two by two block.
  EXPECT_TRUE(pumpUntil([&] { return screenPixel(r.left + 1 + 201, r.top + 1 + 141) == solid; }, 5000));
  // Half see-through over what is under it.
  const COLORREF under = [&] {
    ShowWindow(w, SW_HIDE);
    // Waits until the pin has gone from the screen before sampling. The outcome is not checked,
    // because a background of the same colour would never differ and the sample is right even
    // then.
    pumpUntil([&] { return screenPixel(r.left + 1 + 201, r.top + 1 + 141) != solid; }, 5000);
    const COLORREF c = screenPixel(r.left + 1 + 201, r.top + 1 + 141);
    // Shown again without activation, so the pin has to be brought to the front before the next
    // wheel input.
    ShowWindow(w, SW_SHOWNOACTIVATE);
    return c;
  }();
  SetForegroundWindow(w);
  ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == w; }, 5000));
  // Five notches down take the opacity from 100 % to 50 %, ten points each.
  wheel(-5, true);
  const auto blended = [&] {
    const COLORREF c = screenPixel(r.left + 1 + 201, r.top + 1 + 141);
    // Compares red, green and blue one by one with the mean of both colours, allowing 3 for
    // rounding. With 200 over 100 the target is 150, and 147 to 153 passes.
    for (int shift : {0, 8, 16}) {
      const int want = (((solid >> shift) & 0xFF) + ((under >> shift) & 0xFF)) / 2;
      if (std::abs(static_cast<int>((c >> shift) & 0xFF) - want) > 3) return false;
    }
    return true;
  };
  EXPECT_TRUE(pumpUntil(blended, 5000)) << "the screen does not show half of each: " << std::hex
                                        << screenPixel(r.left + 1 + 201, r.top + 1 + 141) << " over " << under
                                        << " of " << solid;
  EXPECT_EQ(readerHears(w), (std::pair<std::string, std::string>{
                                "贴图 1", "240 × 160 像素，显示为 480 × 320，缩放 200%，不透明度 50%"}));
}

TEST_F(PinWindowTest, ADoubleClickClosesOneARightClickNothingAndAllCanBeClosedAtOnce) {
  auto first = board.pin({.image = original, .place = place, .dpi = 96}, {10, 10});
  // Without a place the second argument decides: the picture is 100 wide and the pointer at 900,
  // so it reaches from 850 to 950.
  auto second = board.pin({.image = detailed(100, 80), .dpi = 96}, {900, 500});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(getWindowTitle(*second), "贴图 2");
  const Rect a = board.pictureArea(*second);
  EXPECT_EQ((a.x0 + a.x1) / 2, 900) << "a picture without a place is centred on the pointer";
  // A right click opens the menu; Esc leaves it and nothing closes.
  movePointer(place.x0 + 20, place.y0 + 20);
  std::atomic<bool> seen = false;
  std::vector<std::string> labels;
  // Started before the click, because the test's own thread is held in the menu's loop while the
  // menu is open. `labels` is written by the reader and compared only after the join.
  std::thread reader = whenMenuShows(
      [&](const shownMenu& m) {
        labels = m.labels;
        sendKey(VK_ESCAPE);
      },
      seen);
  sendMouse(MOUSEEVENTF_RIGHTDOWN);
  sendMouse(MOUSEEVENTF_RIGHTUP);
  pumpUntil([&] { return seen.load(); }, 10000);
  reader.join();
  ASSERT_TRUE(seen) << "no menu";
  EXPECT_EQ(labels, (std::vector<std::string>{"复制\tCtrl+C", "保存\tCtrl+S", "标注", "原始大小", "-", "关闭\tEsc",
                                              "关闭全部贴图"}));
  // The menu must be gone first, as an open one would take the next click to close itself and the
  // double-click would be lost.
  pumpUntil([] { return !FindWindowW(L"#32768", nullptr) || !IsWindowVisible(FindWindowW(L"#32768", nullptr)); }, 5000);
  EXPECT_EQ(board.count(), 2u) << "a right click closed a pin";
  movePointer(place.x0 + 20, place.y0 + 20);
  // Two clicks at one point without a pause fall within the system's double-click time and
  // distance.
  for (int i = 0; i < 2; ++i) {
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    sendMouse(MOUSEEVENTF_LEFTUP);
  }
  ASSERT_TRUE(pumpUntil([&] { return board.count() == 1; }, 5000)) << "a double-click did not close the pin";
  EXPECT_FALSE(IsWindow(*first));
  board.closeAll();
  EXPECT_TRUE(pumpUntil([&] { return board.count() == 0 && !IsWindow(*second); }, 5000));
}

TEST_F(PinWindowTest, TheMenuAndTheKeysAskForACopyASaveAndTheEditorWithThePictureAsShown) {
  auto made = board.pin({.image = original, .place = place, .dpi = 96}, {10, 10});
  ASSERT_TRUE(made) << made.error().text();
  HWND w = *made;
  ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == w; }, 5000));
  pressWith(VK_CONTROL, 'C');
  ASSERT_TRUE(pumpUntil([&] { return requests.size() == 1; }, 5000)) << "Ctrl+C asked nothing";
  EXPECT_EQ(requests[0].action, app::pinAction::copy);
  EXPECT_EQ(requests[0].pin, 1);
  EXPECT_EQ(requests[0].area, place);
  // The picture that goes out carries no place of its own; where it is on the screen travels
  // separately in `area`.
  EXPECT_TRUE(requests[0].picture.place.empty());
  EXPECT_EQ(pictureColour(requests[0].picture.image, 17, 23), pictureColour(original, 17, 23));
  // Turned a quarter clockwise: what goes out is turned too.
  sendKey('2');
  ASSERT_TRUE(pumpUntil([&] { return board.pictureArea(w).width() == 160; }, 5000));
  pressWith(VK_CONTROL, 'S');
  ASSERT_TRUE(pumpUntil([&] { return requests.size() == 2; }, 5000)) << "Ctrl+S asked nothing";
  EXPECT_EQ(requests[1].action, app::pinAction::save);
  ASSERT_EQ(requests[1].picture.image.width(), 160);
  // A quarter turn clockwise takes pixel x,y to 159 − y,x, so the original's top left corner ends
  // up at the top right, 159,0.
  EXPECT_EQ(pictureColour(requests[1].picture.image, 159, 0), pictureColour(original, 0, 0));

  // The menu key and Shift+F10 open the menu at the pin; its items are chosen with the mouse
  // or the keyboard.
  struct Case {
    const char* label;
    std::function<void()> open;
    // Separators count: 0 is 复制, 1 保存, 2 标注, 3 原始大小, 4 the separator, 5 关闭 and 6 关闭全部贴图.
    int item;  // chosen by its place in the menu
    app::pinAction asked;
  };
  const Case cases[] = {
      {"the menu key, 标注", [] { sendKey(VK_APPS); }, 2, app::pinAction::annotate},
      {"Shift+F10, 保存", [] { pressWith(VK_SHIFT, VK_F10); }, 1, app::pinAction::save},
      {"a right click, 复制", [&] {
         const Rect a = board.pictureArea(w);
         movePointer(a.x0 + 30, a.y0 + 30);
         sendMouse(MOUSEEVENTF_RIGHTDOWN);
         sendMouse(MOUSEEVENTF_RIGHTUP);
       }, 0, app::pinAction::copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetForegroundWindow(w);
    ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == w; }, 5000));
    const std::size_t before = requests.size();
    std::atomic<bool> seen = false;
    std::thread chooser = whenMenuShows([&](const shownMenu& m) { clickAt(m.items.at(c.item)); }, seen);
    c.open();
    // The result is not asserted here, since a return before the join would destroy a running
    // thread and end the program. Once it is joined, the checks below report what went wrong.
    pumpUntil([&] { return requests.size() > before; }, 10000);
    chooser.join();
    ASSERT_TRUE(seen) << "no menu";
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().action, c.asked);
    EXPECT_EQ(board.count(), 1u);
  }
  // 原始大小 after a zoom, then 关闭全部贴图.
  const Rect a = board.pictureArea(w);
  movePointer(a.x0 + 10, a.y0 + 10);
  // Four notches down halve the size, just as four up double it: the turned pin goes from 160 to
  // 80 wide.
  wheel(-4, false);
  ASSERT_TRUE(pumpUntil([&] { return board.pictureArea(w).width() == 80; }, 5000));
  // Item 6 has to come last, as it closes the pin that item 3 needs.
  for (int item : {3, 6}) {
    std::atomic<bool> seen = false;
    std::thread chooser = whenMenuShows([&](const shownMenu& m) { clickAt(m.items.at(item)); }, seen);
    SetForegroundWindow(w);
    pumpUntil([&] { return GetForegroundWindow() == w; }, 5000);
    sendKey(VK_APPS);
    if (item == 3) {
      // EXPECT and not ASSERT, so that a failure still reaches the join below.
      EXPECT_TRUE(pumpUntil([&] { return board.pictureArea(w).width() == 160; }, 10000)) << "not at 100 % again";
    } else {
      EXPECT_TRUE(pumpUntil([&] { return board.count() == 0; }, 10000)) << "not all closed";
    }
    chooser.join();
    ASSERT_TRUE(seen);
  }
}

TEST_F(PinWindowTest, AReplacedPictureShowsFromThePinsCornerAndAClosedPinCannotBeReplaced) {
  auto made = board.pin({.image = original, .place = place, .dpi = 96}, {10, 10});
  ASSERT_TRUE(made);
  const RgbaImage marked = detailed(100, 50);
  ASSERT_TRUE(board.replace(1, {.image = marked, .dpi = 96}));
  // Only the top left corner of the old place is kept; the size comes from the new picture, giving
  // 300,200 to 400,250.
  EXPECT_EQ(board.pictureArea(*made), Rect::fromSize(place.x0, place.y0, 100, 50));
  EXPECT_TRUE(pumpUntil([&] { return screenPixel(place.x0 + 70, place.y0 + 30) == pictureColour(marked, 70, 30); }, 5000));
  EXPECT_EQ(readerHears(*made).second, "100 × 50 像素，显示为 100 × 50，缩放 100%，不透明度 100%");
  // Only pin 1 exists here, so number 2 names no open pin and has to give an error and leave pin 1
  // alone.
  const Status gone = board.replace(2, {.image = marked});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "贴图已关闭");
}

}  // namespace
}  // namespace scrollcap::win
