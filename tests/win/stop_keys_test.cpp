// The stop keys of a long screenshot, taken from the system's input through the same hook
// thread the program uses: Enter and the buttons never reach a window while it lasts; the
// wheel and other keys do, and everything does again once it is gone.
#include "win/stop_keys.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "win_test_util.h"

namespace scrollcap::win {
namespace {



// What reached the test's window.
std::vector<UINT> heard;

LRESULT CALLBACK listener(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      heard.push_back(msg << 8 | static_cast<UINT>(wp & 0xFF));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      heard.push_back(msg << 8);
      return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

bool heardKey(UINT msg, UINT key) {
  for (UINT h : heard)
    if (h == (msg << 8 | key)) return true;
  return false;
}
bool heardMouse(UINT msg) {
  for (UINT h : heard)
    if (h == msg << 8) return true;
  return false;
}

void sendWheel() {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  SendInput(1, &in, sizeof in);
}

class StopKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = listener;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ScrollcapStopKeysTest";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"stop keys", WS_POPUP | WS_VISIBLE, 300, 300, 300,
                            200, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(hwnd_);
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    testing::movePointer(450, 400);
    ASSERT_TRUE(testing::pumpUntil([&] { return GetForegroundWindow() == hwnd_; }));
    heard.clear();
  }
  void TearDown() override {
    if (hwnd_) DestroyWindow(hwnd_);
    UnregisterClassW(L"ScrollcapStopKeysTest", GetModuleHandleW(nullptr));
  }
  // Sends F7 and waits until the window has it: the input sent before it has been handled.
  bool settle() {
    testing::sendKey(VK_F7);
    const bool got = testing::pumpUntil([] { return heardKey(WM_KEYUP, VK_F7); });
    return got;
  }
  HWND hwnd_ = nullptr;
};

TEST_F(StopKeysTest, EnterAndButtonsAreTakenWhileTheWheelAndOtherKeysPass) {
  {
    stopKeyHook hook;
    ASSERT_TRUE(hook.active());
    EXPECT_FALSE(hook.pressed());
    sendWheel();
    ASSERT_TRUE(testing::pumpUntil([] { return heardMouse(WM_MOUSEWHEEL); })) << "the wheel must pass";
    ASSERT_TRUE(settle()) << "other keys must pass";
    EXPECT_FALSE(hook.pressed()) << "the wheel and F7 are not stop keys";

    testing::sendKey(VK_RETURN);
    ASSERT_TRUE(testing::pumpUntil([&] { return hook.pressed(); }));
    testing::sendMouse(MOUSEEVENTF_LEFTDOWN);
    testing::sendMouse(MOUSEEVENTF_LEFTUP);
    testing::sendMouse(MOUSEEVENTF_RIGHTDOWN);
    testing::sendMouse(MOUSEEVENTF_RIGHTUP);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(heardKey(WM_KEYDOWN, VK_RETURN) || heardKey(WM_KEYUP, VK_RETURN)) << "Enter reached the window";
    EXPECT_FALSE(heardMouse(WM_LBUTTONDOWN) || heardMouse(WM_LBUTTONUP)) << "a left click reached the window";
    EXPECT_FALSE(heardMouse(WM_RBUTTONDOWN) || heardMouse(WM_RBUTTONUP)) << "a right click reached the window";
  }
  // Given back.
  heard.clear();
  testing::sendKey(VK_RETURN);
  testing::sendMouse(MOUSEEVENTF_LEFTDOWN);
  testing::sendMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(testing::pumpUntil([] { return heardKey(WM_KEYUP, VK_RETURN) && heardMouse(WM_LBUTTONUP); }))
      << "after the run, Enter and clicks must reach windows again";
}

TEST_F(StopKeysTest, AReleaseWhosePressWasNotTakenPasses) {
  // Enter held since before the run (the key that confirmed the pick): its release is the
  // window's, so that no key stays down there.
  INPUT down{};
  down.type = INPUT_KEYBOARD;
  down.ki.wVk = VK_RETURN;
  SendInput(1, &down, sizeof down);
  ASSERT_TRUE(testing::pumpUntil([] { return heardKey(WM_KEYDOWN, VK_RETURN); }));
  stopKeyHook hook;
  ASSERT_TRUE(hook.active());
  INPUT up = down;
  up.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &up, sizeof up);
  EXPECT_TRUE(testing::pumpUntil([] { return heardKey(WM_KEYUP, VK_RETURN); }));
  EXPECT_FALSE(hook.pressed());
}

}  // namespace
}  // namespace scrollcap::win
