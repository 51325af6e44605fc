/*
 * Creates the hidden panel and settings windows and the tray icon, then shows, hides, places and
 * redraws them. createWindows has to succeed first: it draws the icons that createTray uses and
 * makes the windows that the close, blur and click handlers work on. The panel's blur handler
 * notes the time it hid the panel, and trayClick reads that time to tell a closing click from an
 * opening one. A status text is stored first, then reaches both windows through a redraw and the
 * tray through its tooltip.
 */
#include "app/tray_panel.h"

#include <algorithm>
#include <utility>

#include "app/app_icon.h"

namespace scrollcap::app {
namespace {

constexpr const char* appName = "Scrollcap";
constexpr const char* trayId = "scrollcap";
constexpr const char* tooltipPrefix = "Scrollcap · ";

}  // namespace

Status trayPanel::createWindows(std::function<void(ui::Context&)> panelView,
                                std::function<void(ui::Context&)> settingsView) {
  shell_.checkUiThread("trayPanel::createWindows");
  idleIcon_ = appIcon(idleAccent);
  recordingIcon_ = appIcon(recordingAccent);
  auto panelWindow = shell_.createWindow({.title = "Scrollcap",
                                          .width = 368,
                                          .height = 326,
                                          .hidden = true,
                                          .frameless = true,
                                          .resizable = false,
                                          .alwaysOnTop = true,
                                          .skipTaskbar = true,
                                          .view = std::move(panelView)});
  auto settingsWindow = shell_.createWindow({.title = "Scrollcap · 设置",
                                             .width = 800,
                                             .height = 610,
                                             .minWidth = 710,
                                             .minHeight = 510,
                                             .hidden = true,
                                             .view = std::move(settingsView)});
  // The members are set only once both windows exist, so a failure leaves neither of them half set
  // up.
  if (!panelWindow) return fail(std::move(panelWindow.error()));
  if (!settingsWindow) return fail(std::move(settingsWindow.error()));
  panel_ = std::move(*panelWindow);
  preferences_ = std::move(*settingsWindow);
  preferences_->setIcon(idleIcon_);
  panel_->onBlur([this] {
    // Only a panel still on screen stamps the time; a blur that comes after it was already hidden
    // leaves the earlier time alone.
    if (panel_->isVisible()) panelBlurredAt_ = clock_();
    panel_->hide();
  });
  return {};
}

// When the system refuses the icon, `tray_` stays null; the status, icon and placement code tests
// for that and goes on without a tray.
bool trayPanel::createTray(std::function<void()> click, std::function<void()> menu) {
  shell_.checkUiThread("trayPanel::createTray");
  auto created = shell_.createTray(trayId, idleIcon_, appName);
  if (!created) return false;
  tray_ = std::move(*created);
  tray_->onClick(std::move(click));
  tray_->onRightClick(std::move(menu));
  return true;
}

// Both windows share one `close`; each handler passes its own window, so the callee can tell them
// apart with isPanel.
void trayPanel::onClose(std::function<bool(Window&)> close) {
  panel_->onClose([this, close] { return close(*panel_); });
  preferences_->onClose([this, close] { return close(*preferences_); });
}

// Losing the focus and being hidden are hooked separately, so `leave` may run twice for one
// departure and must bear that.
void trayPanel::onSettingsLeft(std::function<void()> leave) {
  preferences_->onBlur(leave);
  preferences_->onHide(std::move(leave));
}

void trayPanel::trayClick(bool selecting) {
  if (panel_->isVisible()) {
    panel_->hide();
  } else if (!selecting && clock_() - panelBlurredAt_ > trayClickAfterBlur) {
    showPanel();
  }
}

void trayPanel::popUpMenu(std::vector<MenuItem> items) {
  panel_->hide();
  tray_->setMenu(std::move(items));
  tray_->popUpMenu();
  tray_->setMenu(std::nullopt);  // every right-click builds the labels afresh
}

void trayPanel::showPanel() {
  const Bounds icon = tray_ ? tray_->bounds() : Bounds{};
  Point anchor{icon.x, icon.y};
  // Without a tray icon, or with one that reports no size, the panel is placed at the mouse
  // pointer instead.
  if (icon.width == 0 || icon.height == 0) anchor = shell_.cursorPosition();
  const Bounds work = shell_.workAreaNearest(anchor);
  const Bounds size = panel_->bounds();

  // Centred over the icon. With an icon 24 wide at x = 1800 and a panel 368 wide, x is 1800 - 172
  // = 1628; in a work area 1920 wide the clamp below then pulls it back to 1552.
  int x = anchor.x + (icon.width - size.width) / 2;
  int y = anchor.y - size.height - panelGap;
  // No room above, as with a taskbar at the top: an icon at y = 0, 40 high, puts the panel at y =
  // 48.
  if (y < work.y) y = anchor.y + icon.height + panelGap;
  // When the panel is larger than the work area its left and top edges win.
  x = std::max(work.x, std::min(x, work.x + work.width - size.width));
  y = std::max(work.y, std::min(y, work.y + work.height - size.height));

  panel_->setPosition(x, y);
  panel_->show();
  panel_->focus();
}

void trayPanel::hidePanel() {
  if (panel_) panel_->hide();
}

void trayPanel::showSettings() {
  panel_->hide();
  // Centred only when it was hidden, so a window the user has moved stays where it is.
  if (!preferences_->isVisible()) preferences_->center();
  preferences_->show();
  preferences_->focus();
}

void trayPanel::hideSettings() {
  if (preferences_) preferences_->hide();
}

void trayPanel::hide(Window& window) { window.hide(); }

void trayPanel::redrawPanel() {
  if (panel_) panel_->redraw();
}

void trayPanel::redrawSettings() {
  if (preferences_) preferences_->redraw();
}

void trayPanel::redraw() {
  redrawPanel();
  redrawSettings();
}

void trayPanel::setStatus(const std::string& text) {
  shell_.checkUiThread("trayPanel::setStatus");
  // Stored before the redraw, because the views read the text back through status().
  status_ = text;
  redraw();
  if (tray_) tray_->setTooltip(tooltipPrefix + status_);
}

void trayPanel::showRecordingIcon(bool recording) {
  if (tray_) tray_->setImage(recording ? recordingIcon_ : idleIcon_);
}

void trayPanel::removeTray() {
  if (tray_) tray_->destroy();
}

}  // namespace scrollcap::app
