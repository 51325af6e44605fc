#include "win/window_target.h"

#include "win/screen_procs.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

constexpr DWORD cloakedAttribute = 14;     // DWMWA_CLOAKED
constexpr DWORD frameBoundsAttribute = 9;  // DWMWA_EXTENDED_FRAME_BOUNDS
constexpr int minimumTargetSize = 12;

BOOL CALLBACK walkWindows(HWND handle, LPARAM list) {
  if (auto target = targetWindow(handle)) reinterpret_cast<std::vector<windowTarget>*>(list)->push_back(*target);
  return TRUE;  // never stop early
}

}  // namespace

std::string getWindowTitle(HWND handle) {
  wchar_t buffer[512];
  const int n = procs().windowTitle(handle, buffer, 512);
  if (n <= 0) return {};
  std::wstring_view units(buffer, static_cast<std::size_t>(std::min(n, 511)));
  return utf8String(units.substr(0, units.find(L'\0')));
}

std::optional<windowTarget> targetWindow(HWND handle) {
  const screenProcs& p = procs();
  // Both are asked, whatever the first answers.
  const bool visible = p.windowVisible(handle) != 0;
  const bool minimised = p.windowMin(handle) != 0;
  if (!visible || minimised) return std::nullopt;

  DWORD pid = 0;
  p.windowPID(handle, &pid);
  // None of our own windows (overlay, panel, settings) is ever a target.
  if (pid == 0 || pid == GetCurrentProcessId()) return std::nullopt;

  // Cloaked windows (another virtual desktop, a suspended app) are not on screen. A failed
  // call counts as not cloaked.
  DWORD cloaked = 0;
  p.windowInfo(handle, cloakedAttribute, &cloaked, sizeof cloaked);
  if (cloaked != 0) return std::nullopt;

  std::string title = getWindowTitle(handle);
  if (title.empty()) return std::nullopt;

  // The visible frame, without the invisible resize borders; the window rectangle where
  // DWM cannot tell (it answers E_NOTIMPL under Wine).
  RECT r{};
  if (p.windowInfo(handle, frameBoundsAttribute, &r, sizeof r) != S_OK && !p.windowRect(handle, &r))
    return std::nullopt;
  const Rect bounds{r.left, r.top, r.right, r.bottom};
  if (bounds.width() < minimumTargetSize || bounds.height() < minimumTargetSize) return std::nullopt;
  return windowTarget{handle, bounds, std::move(title)};
}

std::vector<windowTarget> openWindows() {
  std::vector<windowTarget> list;
  procs().enumWindows(walkWindows, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::uint64_t packedPoint(Point p) {
  return static_cast<std::uint32_t>(p.x) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.y)) << 32;
}

HWND rootWindowAt(Point p) {
  const screenProcs& procTable = procs();
  HWND hit = procTable.windowFromPoint(POINT{p.x, p.y});
  return hit ? procTable.getAncestor(hit, GA_ROOT) : nullptr;
}

bool windowOwnsPoint(HWND handle, Point p) { return rootWindowAt(p) == handle; }

Point cursorPosition() {
  POINT pt{0, 0};
  procs().getCursor(&pt);
  return {pt.x, pt.y};
}

bool inputBlockedTo(HWND handle) {
  const screenProcs& p = procs();
  DWORD pid = 0;
  if (!handle || !p.windowPID(handle, &pid) || pid == 0) return false;
  const DWORD target = p.processIntegrity(pid);
  const DWORD ours = p.processIntegrity(GetCurrentProcessId());
  // Unknown levels are not guessed at: the input is sent and the frames tell.
  return target != 0 && ours != 0 && target > ours;
}

bool scrollWheel(int notches) {
  static_assert(sizeof(INPUT) == 40 && offsetof(INPUT, mi) == 8);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
  input.mi.dwFlags = MOUSEEVENTF_WHEEL;
  return procs().sendInput(1, &input, sizeof input) == 1;
}

}  // namespace scrollcap::win
