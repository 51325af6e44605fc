#include "win/stop_keys.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace scrollcap::win {
namespace {

// A press taken, whose release must be taken too.
constexpr unsigned enterHeld = 1, leftHeld = 2, rightHeld = 4;

// What the hook procedures see; they have no context of their own. Only one long
// screenshot runs at a time.
std::atomic<bool> pressedFlag{false};
std::atomic<unsigned> heldKeys{0};

// Takes a press (and notes it), or the release of a press taken; passes everything else.
bool take(unsigned key, bool down) {
  if (down) {
    heldKeys.fetch_or(key);
    pressedFlag = true;
    return true;
  }
  return (heldKeys.fetch_and(~key) & key) != 0;
}

LRESULT CALLBACK keyboardHook(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (key->vkCode == VK_RETURN && take(enterHeld, message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) return 1;
  }
  return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouseHook(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION) {
    switch (message) {
      case WM_LBUTTONDOWN: return take(leftHeld, true) ? 1 : 0;
      case WM_RBUTTONDOWN: return take(rightHeld, true) ? 1 : 0;
      case WM_LBUTTONUP:
        if (take(leftHeld, false)) return 1;
        break;
      case WM_RBUTTONUP:
        if (take(rightHeld, false)) return 1;
        break;
      default: break;  // moves, the wheel and other buttons pass
    }
  }
  return CallNextHookEx(nullptr, code, message, data);
}

// How long the release of a taken press is waited for before the input is given back.
constexpr std::chrono::milliseconds releaseWait{1000};

}  // namespace

struct stopKeyHook::state {
  std::thread thread;
  DWORD threadId = 0;
  bool active = false;
};

stopKeyHook::stopKeyHook() : s_(std::make_unique<state>()) {
  pressedFlag = false;
  heldKeys = 0;
  std::promise<DWORD> installed;  // the hooking thread, or 0 when the system refused
  auto ready = installed.get_future();
  s_->thread = std::thread([&installed] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue the quit is posted to
    const HINSTANCE module = GetModuleHandleW(nullptr);
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHook, module, 0);
    HHOOK mouse = keyboard ? SetWindowsHookExW(WH_MOUSE_LL, mouseHook, module, 0) : nullptr;
    if (keyboard && !mouse) UnhookWindowsHookEx(keyboard);
    installed.set_value(mouse ? GetCurrentThreadId() : 0);
    if (!mouse) return;
    // Low-level hooks are called through this thread's messages: it does nothing else, so
    // no input waits on it.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    UnhookWindowsHookEx(mouse);
    UnhookWindowsHookEx(keyboard);
  });
  s_->threadId = ready.get();
  s_->active = s_->threadId != 0;
}

stopKeyHook::~stopKeyHook() {
  if (s_->active) {
    const auto deadline = std::chrono::steady_clock::now() + releaseWait;
    while (heldKeys.load() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PostThreadMessageW(s_->threadId, WM_QUIT, 0, 0);
  }
  s_->thread.join();
}

bool stopKeyHook::active() const { return s_->active; }

bool stopKeyHook::pressed() const { return pressedFlag.load(); }

}  // namespace scrollcap::win
