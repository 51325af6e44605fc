#pragma once
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/shell.h"
#include "win/handle.h"

namespace scrollcap::win {

// A notification-area icon owned by the shell's host window.
class Win32Tray final : public app::TrayIcon {
 public:
  Win32Tray(HWND host, UINT id, UINT callbackMessage) : host_(host), id_(id), callback_(callbackMessage) {}
  ~Win32Tray() override { destroy(); }

  Status add(std::span<const std::uint8_t> png, const std::string& tooltip);
  // Explorer restarted: the icon must be added again.
  void readd();
  // A callback message arrived at the host window; false when it is another icon's.
  bool notify(WPARAM wp, LPARAM lp);

  void setImage(std::span<const std::uint8_t> png) override;
  void setTooltip(const std::string& tooltip) override;
  void onClick(std::function<void()> handler) override { click_ = std::move(handler); }
  void onRightClick(std::function<void()> handler) override { rightClick_ = std::move(handler); }
  void setMenu(std::optional<std::vector<app::MenuItem>> menu) override { menu_ = std::move(menu); }
  void popUpMenu() override;
  app::Bounds bounds() const override;
  void destroy() override;

  UINT id() const { return id_; }

  // A balloon notice from this icon; `onClick` runs when the user clicks it and
  // `onGone` when it is clicked, closed or timed out.
  Status showBalloon(const std::string& title, const std::string& body, std::function<void()> onClick,
                     std::function<void()> onGone = {});

 private:
  NOTIFYICONDATAW data(UINT flags) const;
  void useVersion4();

  HWND host_;
  UINT id_;
  UINT callback_;
  bool added_ = false;
  // The shell speaks the newer callback form: selection by mouse or keyboard (NIN_SELECT,
  // NIN_KEYSELECT), WM_CONTEXTMENU, and where the icon is (for a menu opened by keyboard).
  bool version4_ = false;
  POINT anchor_{};
  DWORD lastKeySelect_ = 0;
  unique_icon icon_;
  std::wstring tooltip_;
  std::optional<std::vector<app::MenuItem>> menu_;
  std::function<void()> click_, rightClick_;
  std::function<void()> balloonClick_, balloonGone_;
};

// Copies `text` into a fixed UTF-16 field of `capacity` units (NUL included), cutting
// longer texts without splitting a surrogate pair.
void copyField(wchar_t* field, std::size_t capacity, const std::wstring& text);

}  // namespace scrollcap::win
