#pragma once
// The program's presence on the desktop: the tray icon, the panel beside it, the settings
// window, and the status line they show. Only the UI thread changes this state; the views
// read it through the const members.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/error.h"
#include "ui/window.h"

namespace scrollcap::app {

inline constexpr int panelGap = 8;  // between the panel and the tray icon
// A click on the tray icon first takes the focus from the panel, which hides it; a click
// that ends this soon after that blur was meant to close the panel, not to reopen it.
inline constexpr std::chrono::milliseconds trayClickAfterBlur{400};

class trayPanel {
 public:
  explicit trayPanel(Shell& shell) : shell_(shell) {}

  const std::string& status() const { return status_; }
  bool hasTray() const { return static_cast<bool>(tray_); }
  bool panelVisible() const { return panel_ && panel_->isVisible(); }
  bool settingsVisible() const { return preferences_ && preferences_->isVisible(); }
  const std::vector<std::uint8_t>& idleIcon() const { return idleIcon_; }
  const std::vector<std::uint8_t>& recordingIcon() const { return recordingIcon_; }
  // The settings window, as the owner of a dialog (null before start-up).
  Window* settingsWindow() const { return preferences_.get(); }
  // The clock that times a tray click against the panel hiding itself; tests replace it.
  void setClock(std::function<std::chrono::steady_clock::time_point()> clock) { clock_ = std::move(clock); }

  // Start-up: the icons and the two hidden windows drawn by `panelView` and `settingsView`.
  Status createWindows(std::function<void(ui::Context&)> panelView, std::function<void(ui::Context&)> settingsView);
  // The tray icon answering `click` and `menu`; false when the system refused it.
  bool createTray(std::function<void()> click, std::function<void()> menu);
  // What a close of either window does (true: prevented), and what leaving the settings
  // window (its focus lost, or hidden) does.
  void onClose(std::function<bool(Window&)> close);
  void onSettingsLeft(std::function<void()> leave);

  // A left click on the tray icon: the panel toggles, unless `selecting` or the click came
  // just after the panel hid itself.
  void trayClick(bool selecting);
  // The tray's menu with `items`, built afresh every time.
  void popUpMenu(std::vector<MenuItem> items);
  void showPanel();
  void hidePanel();
  // Shows the settings window, centred when it was hidden.
  void showSettings();
  void hideSettings();
  // Hides `window` for a close the program prevents.
  void hide(Window& window);
  bool isPanel(const Window& window) const { return &window == panel_.get(); }
  void redrawPanel();
  void redrawSettings();
  void redraw();
  void setStatus(const std::string& text);
  void showRecordingIcon(bool recording);
  void removeTray();

 private:
  Shell& shell_;
  std::shared_ptr<Window> panel_;
  std::shared_ptr<Window> preferences_;
  std::shared_ptr<TrayIcon> tray_;
  std::vector<std::uint8_t> idleIcon_;
  std::vector<std::uint8_t> recordingIcon_;
  std::string status_;
  std::function<std::chrono::steady_clock::time_point()> clock_ = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::time_point panelBlurredAt_{};  // when the panel last hid itself on losing focus
};

}  // namespace scrollcap::app
