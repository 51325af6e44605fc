#include "win/tray.h"

#include <utility>

#include "win/icon.h"
#include "win/win_string.h"

namespace scrollcap::win {

void copyField(wchar_t* field, std::size_t capacity, const std::wstring& text) {
  if (capacity == 0) return;
  std::size_t n = std::min(text.size(), capacity - 1);
  if (n < text.size() && n > 0 && IS_HIGH_SURROGATE(text[n - 1])) --n;
  text.copy(field, n);
  field[n] = L'\0';
}

NOTIFYICONDATAW Win32Tray::data(UINT flags) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = host_;
  d.uID = id_;
  d.uFlags = flags;
  d.uCallbackMessage = callback_;
  d.hIcon = icon_.get();
  copyField(d.szTip, std::size(d.szTip), tooltip_);
  return d;
}

Status Win32Tray::add(std::span<const std::uint8_t> png, const std::string& tooltip) {
  auto icon = iconFromPng(png);
  if (!icon) return failed(icon);
  icon_ = std::move(*icon);
  tooltip_ = winString(tooltip);
  NOTIFYICONDATAW d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (!Shell_NotifyIconW(NIM_ADD, &d)) return fail("无法创建托盘图标");
  added_ = true;
  useVersion4();
  return {};
}

void Win32Tray::readd() {
  if (!added_) return;
  NOTIFYICONDATAW d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  Shell_NotifyIconW(NIM_ADD, &d);
  useVersion4();
}

// The keyboard reaches the icon only in the newer form; a shell that refuses it keeps
// sending the older mouse messages.
void Win32Tray::useVersion4() {
  NOTIFYICONDATAW d = data(0);
  d.uVersion = NOTIFYICON_VERSION_4;
  version4_ = Shell_NotifyIconW(NIM_SETVERSION, &d) != FALSE;
}

bool Win32Tray::notify(WPARAM wp, LPARAM lp) {
  const UINT id = version4_ ? HIWORD(lp) : static_cast<UINT>(wp);
  if (id != id_) return false;
  const UINT event = LOWORD(lp);
  if (version4_) anchor_ = {static_cast<short>(LOWORD(wp)), static_cast<short>(HIWORD(wp))};
  switch (event) {
    case NIN_KEYSELECT: {
      // Enter and Space both select; a second report of the same key press (within a
      // double-click's time) must not close what the first opened.
      const DWORD now = GetTickCount();
      if (lastKeySelect_ && now - lastKeySelect_ < GetDoubleClickTime()) break;
      lastKeySelect_ = now;
      if (version4_ && click_) click_();
      break;
    }
    case NIN_SELECT:
      if (version4_ && click_) click_();
      break;
    case WM_LBUTTONUP:
      if (!version4_ && click_) click_();
      break;
    case WM_CONTEXTMENU:
      if (version4_ && rightClick_) rightClick_();
      break;
    case WM_RBUTTONUP:
      if (!version4_ && rightClick_) rightClick_();
      break;
    case NIN_BALLOONUSERCLICK:
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE: {
      // Taken first: either handler may destroy this icon.
      auto click = event == NIN_BALLOONUSERCLICK ? std::exchange(balloonClick_, nullptr) : nullptr;
      balloonClick_ = nullptr;
      auto gone = std::exchange(balloonGone_, nullptr);
      if (click) click();
      if (gone) gone();
      break;
    }
  }
  return true;
}

Status Win32Tray::showBalloon(const std::string& title, const std::string& body, std::function<void()> onClick,
                              std::function<void()> onGone) {
  if (!added_) return fail("没有通知区域图标");
  NOTIFYICONDATAW d = data(NIF_INFO);
  copyField(d.szInfoTitle, std::size(d.szInfoTitle), winString(title));
  copyField(d.szInfo, std::size(d.szInfo), winString(body));
  d.dwInfoFlags = NIIF_USER;  // the program's icon, and the system's sound
  d.hBalloonIcon = icon_.get();
  if (!Shell_NotifyIconW(NIM_MODIFY, &d)) return fail("系统拒绝了通知");
  // A newer notice replaces the one shown, and its handlers with it.
  balloonClick_ = std::move(onClick);
  balloonGone_ = std::move(onGone);
  return {};
}

void Win32Tray::setImage(std::span<const std::uint8_t> png) {
  auto icon = iconFromPng(png);
  if (!icon || !added_) return;
  unique_icon old = std::move(icon_);
  icon_ = std::move(*icon);
  NOTIFYICONDATAW d = data(NIF_ICON);
  Shell_NotifyIconW(NIM_MODIFY, &d);
}

void Win32Tray::setTooltip(const std::string& tooltip) {
  tooltip_ = winString(tooltip);
  if (!added_) return;
  NOTIFYICONDATAW d = data(NIF_TIP);
  Shell_NotifyIconW(NIM_MODIFY, &d);
}

void Win32Tray::popUpMenu() {
  if (!menu_) return;
  // Copy the items: an action may replace the menu while it runs.
  const std::vector<app::MenuItem> items = *menu_;
  unique_menu menu(CreatePopupMenu());
  if (!menu) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].separator) {
      AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu.get(), MF_STRING, i + 1, winString(items[i].label).c_str());
    }
  }
  // At the icon, which is where the cursor is unless the keyboard opened the menu.
  POINT at = anchor_;
  if (!version4_) GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(host_);
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                     (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN) | TPM_BOTTOMALIGN;
  const int chosen = TrackPopupMenuEx(menu.get(), flags, at.x, at.y, host_, nullptr);
  PostMessageW(host_, WM_NULL, 0, 0);
  if (chosen > 0 && static_cast<std::size_t>(chosen) <= items.size()) {
    if (const auto& action = items[static_cast<std::size_t>(chosen) - 1].action) action();
  }
}

app::Bounds Win32Tray::bounds() const {
  NOTIFYICONIDENTIFIER id{};
  id.cbSize = sizeof id;
  id.hWnd = host_;
  id.uID = id_;
  RECT r{};
  if (FAILED(Shell_NotifyIconGetRect(&id, &r))) return {};
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Win32Tray::destroy() {
  if (!added_) return;
  NOTIFYICONDATAW d = data(0);
  Shell_NotifyIconW(NIM_DELETE, &d);
  added_ = false;
}

}  // namespace scrollcap::win
