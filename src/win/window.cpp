/*
 * Creates a top-level window and ties its messages to a Win32Window object. Each message is
 * offered to the toolkit host first; what it leaves goes through handle()'s own cases and then to
 * DefWindowProcW. hwnd_ is the shared sign of life: closing clears it, and the public operations
 * then do nothing.
 */
#include "win/window.h"

#include <algorithm>
#include <climits>

#include "win/dpi.h"
#include "win/icon.h"
#include "win/shell.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

constexpr wchar_t windowClass[] = L"ScrollcapWindow";
constexpr UINT blurMessage = WM_APP + 1;

// The static initialiser runs once per process, however many windows are made.
void registerClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{sizeof wc};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window in create()
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.lpszClassName = windowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

Result<std::shared_ptr<Win32Window>> Win32Window::create(const app::WindowOptions& o) {
  registerClass();
  DWORD style = 0, exStyle = 0;
  if (o.frameless) {
    style = WS_POPUP;
  } else {
    style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (o.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  }
  // Keeps painting of this window from drawing over its child windows.
  style |= WS_CLIPCHILDREN;
  if (o.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
  if (o.skipTaskbar) exStyle |= WS_EX_TOOLWINDOW;
  else exStyle |= WS_EX_APPWINDOW;

  std::shared_ptr<Win32Window> w(new Win32Window());
  w->minLogical_ = {o.minWidth, o.minHeight};
  // At 200 % a window made for 96 DPI may be larger than the screen: it takes the work
  // area at most, and its content scrolls.
  RECT work{0, 0, INT_MAX, INT_MAX};
  // If this call fails, the INT_MAX rectangle stays and limits nothing.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = std::min<int>(scaleForSystem(o.width), work.right - work.left);
  const int height = std::min<int>(scaleForSystem(o.height), work.bottom - work.top);
  HWND hwnd = CreateWindowExW(exStyle, windowClass, winString(o.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return fail("无法创建窗口：" + systemMessage(GetLastError()));
  w->hwnd_ = hwnd;
  // The owner is stored before the forwarding procedure is installed. Messages sent during
  // CreateWindowExW went to DefWindowProcW, so the host takes its first size itself rather than
  // from WM_SIZE.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.get()));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&forwardToOwner<Win32Window>));
  if (o.view) {
    // Without Direct2D the window stays, empty, rather than taking the program down.
    if (auto host = UiHost::create(hwnd, o.view)) w->host_ = std::move(*host);
  }
  // Shown last, when the procedure and the host are in place to receive the resulting messages.
  if (!o.hidden) w->show();
  return w;
}

// The default procedure is restored before DestroyWindow, whose messages would otherwise be
// forwarded to an object being destroyed. After WM_CLOSE hwnd_ is null and nothing is left to do.
Win32Window::~Win32Window() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    DestroyWindow(hwnd_);
  }
}

LRESULT Win32Window::handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (host_) {
    if (auto handled = host_->handle(msg, wp, lp)) return *handled;
  }
  switch (msg) {
    case WM_CLOSE:
      // The handler returns true to keep the window open; without a handler it closes.
      if (close_ && close_()) return 0;  // prevented
      {
        HWND h = hwnd_;
        // Cleared before DestroyWindow so that the destructor will not destroy the window again.
        // The object itself lives on as long as someone holds it.
        hwnd_ = nullptr;
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
      }
      return 0;
    case blurMessage:
      if (blur_) blur_();
      return 0;
    case WM_ACTIVATE:
      // Delivered once the activation change is complete, so that the handler may hide
      // or show windows without re-entering it.
      if (LOWORD(wp) == WA_INACTIVE) PostMessageW(hwnd_, blurMessage, 0, 0);
      break;
    case WM_SHOWWINDOW:
      // A zero wp means the window is being hidden.
      if (!wp && hide_) hide_();
      break;
    case WM_GETMINMAXINFO: {
      // At the window's DPI (which follows it across monitors), and never more than its
      // monitor's work area.
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      // A minimum of 400 at 144 DPI becomes 600 pixels, cut to the work area if that is smaller. A
      // minimum of 0 leaves the system's value.
      const int dpi = static_cast<int>(windowDpi(hwnd_));
      MONITORINFO mi{sizeof mi};
      GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
      if (minLogical_.cx > 0)
        info->ptMinTrackSize.x = std::min<int>(MulDiv(minLogical_.cx, dpi, 96), mi.rcWork.right - mi.rcWork.left);
      if (minLogical_.cy > 0)
        info->ptMinTrackSize.y = std::min<int>(MulDiv(minLogical_.cy, dpi, 96), mi.rcWork.bottom - mi.rcWork.top);
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      // The host has already taken the new DPI from this message; the resize here then brings it a
      // WM_SIZE for the suggested rectangle.
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Reached only without a host, which answers WM_PAINT itself: the window is filled with the
    // plain system colour.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
      EndPaint(hwnd_, &ps);
      return 0;
    }
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Win32Window::show() {
  if (hwnd_) ShowWindow(hwnd_, SW_SHOW);
}

void Win32Window::hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void Win32Window::focus() {
  if (!hwnd_) return;
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
}

void Win32Window::center() {
  if (!hwnd_) return;
  RECT r;
  GetWindowRect(hwnd_, &r);
  MONITORINFO mi{sizeof mi};
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // An 800-pixel window in a work area from 0 to 1920 gets x = 560. One larger than the area would
  // get a negative offset, so the position is held at the left and top edges and the caption stays
  // reachable.
  const int x = mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - w) / 2;
  const int y = mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - h) / 2;
  SetWindowPos(hwnd_, nullptr, std::max<int>(x, mi.rcWork.left), std::max<int>(y, mi.rcWork.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32Window::isVisible() const { return hwnd_ && IsWindowVisible(hwnd_); }

app::Bounds Win32Window::bounds() const {
  RECT r{};
  if (hwnd_) GetWindowRect(hwnd_, &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Win32Window::setPosition(int x, int y) {
  if (hwnd_) SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::setIcon(std::span<const std::uint8_t> png) {
  if (!hwnd_) return;
  auto big = iconFromPng(png);
  auto small = iconFromPng(png);
  if (!big || !small) return;  // the class icon stays
  // WM_SETICON does not take ownership. The members are replaced only after both messages, so the
  // old icons live until the window has stopped using them.
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big->get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small->get()));
  bigIcon_ = std::move(*big);
  smallIcon_ = std::move(*small);
}

// With a host the view is built again as well; otherwise the area is only invalidated.
void Win32Window::redraw() {
  if (!hwnd_) return;
  if (host_) host_->requestRedraw();
  else InvalidateRect(hwnd_, nullptr, FALSE);
}

}  // namespace scrollcap::win
