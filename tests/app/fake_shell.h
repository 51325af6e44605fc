#pragma once
// A scripted application shell: records what the application asks of it and lets a
// test fire the events a user or the system would.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/shortcuts/shortcut.h"

namespace scrollcap::app::testing {

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(WindowOptions o) : options(std::move(o)) { size = {0, 0, options.width, options.height}; }

  void show() override {
    visible = true;
    log.push_back("show");
  }
  void hide() override {
    const bool was = visible;
    visible = false;
    log.push_back("hide");
    if (was && hideHandler) hideHandler();
  }
  void focus() override { log.push_back("focus"); }
  void center() override { log.push_back("center"); }
  bool isVisible() const override { return visible; }
  Bounds bounds() const override { return size; }
  void setPosition(int x, int y) override {
    size.x = x, size.y = y;
    log.push_back("move");
  }
  void setIcon(std::span<const std::uint8_t> png) override { icon.assign(png.begin(), png.end()); }
  void redraw() override { ++redraws; }
  void onClose(std::function<bool()> h) override { closeHandler = std::move(h); }
  void onBlur(std::function<void()> h) override { blurHandler = std::move(h); }
  void onHide(std::function<void()> h) override { hideHandler = std::move(h); }

  // What the user does: returns true when the window actually closed.
  bool userCloses() {
    const bool prevented = closeHandler && closeHandler();
    if (!prevented) visible = false;
    return !prevented;
  }
  void loseFocus() {
    if (blurHandler) blurHandler();
  }

  WindowOptions options;
  Bounds size;
  bool visible = false;
  int redraws = 0;
  std::vector<std::uint8_t> icon;
  std::vector<std::string> log;
  std::function<bool()> closeHandler;
  std::function<void()> blurHandler, hideHandler;
};

class FakeTray final : public TrayIcon {
 public:
  void setImage(std::span<const std::uint8_t> png) override { image.assign(png.begin(), png.end()); }
  void setTooltip(const std::string& t) override { tooltip = t; }
  void onClick(std::function<void()> h) override { clickHandler = std::move(h); }
  void onRightClick(std::function<void()> h) override { rightClickHandler = std::move(h); }
  void setMenu(std::optional<std::vector<MenuItem>> m) override { menu = std::move(m); }
  void popUpMenu() override {
    ASSERT_TRUE(menu.has_value()) << "menu popped up without items";
    shownMenus.push_back(*menu);
    if (choose >= 0 && choose < static_cast<int>(menu->size())) {
      auto action = (*menu)[static_cast<std::size_t>(choose)].action;
      if (action) action();
    }
  }
  Bounds bounds() const override { return rect; }
  void destroy() override { destroyed = true; }

  std::vector<std::uint8_t> image;
  std::string tooltip;
  Bounds rect;
  std::optional<std::vector<MenuItem>> menu;
  std::vector<std::vector<MenuItem>> shownMenus;
  int choose = -1;  // the item the user picks in the next pop-up, -1 for none
  bool destroyed = false;
  std::function<void()> clickHandler, rightClickHandler;
};

class FakeShell final : public Shell {
 public:
  void setName(const std::string& n) override { name = n; }
  bool requestSingleInstanceLock() override { return !otherInstanceRunning; }
  void onSecondInstance(std::function<void(std::vector<std::string>, std::string)> h) override {
    secondInstance = std::move(h);
  }
  void onReady(std::function<void()> h) override { readyHandler = std::move(h); }
  void onBeforeQuit(std::function<void(QuitEvent&)> h) override { beforeQuitHandler = std::move(h); }
  void onWillQuit(std::function<void()> h) override { willQuitHandler = std::move(h); }
  Status run() override {
    ++runs;
    if (runFails) return fail("无法启动事件循环");
    if (readyHandler) readyHandler();
    if (duringRun) duringRun();
    return {};
  }
  void quit() override { ++quitRequests; }

  Result<std::shared_ptr<Window>> createWindow(const WindowOptions& o) override {
    if (windowFails) return fail("无法创建窗口：拒绝访问。");
    auto w = std::make_shared<FakeWindow>(o);
    windows.push_back(w);
    return std::shared_ptr<Window>(w);
  }
  Result<std::shared_ptr<TrayIcon>> createTray(const std::string& id, std::span<const std::uint8_t> png,
                                               const std::string& tooltip) override {
    trayId = id;
    if (trayFails) return fail("no tray");
    tray = std::make_shared<FakeTray>();
    tray->image.assign(png.begin(), png.end());
    tray->tooltip = tooltip;
    tray->rect = trayRect;
    return tray;
  }
  Point cursorPosition() override { return cursor; }
  Bounds workAreaNearest(Point p) override {
    nearestAsked.push_back(p);
    return workArea;
  }
  void dispatch(std::function<void()> task) override { task(); }
  void runTask(taskKind kind, std::function<void()> task) override {
    taskKinds.push_back(kind);
    tasks.push_back(std::move(task));
  }
  Status writeClipboardImage(const capturedPicture& picture) override {
    if (clipboardFails) return fail("无法写入剪贴板");
    clipboard = picture.image;
    clipboardPng = picture.png;
    return {};
  }
  Status showNotification(const Notification& n) override {
    notifications.push_back(n);
    if (notificationsFail) return fail("通知被阻止");
    return {};
  }
  Result<std::optional<std::string>> pickFolder(Window* owner, const std::string& title,
                                                const std::string& start) override {
    folderDialogs.push_back({owner, title, start});
    return folderAnswer;
  }
  Status revealFile(const std::string& path) override {
    revealed.push_back(path);
    return {};
  }
  Status openPath(const std::string& path) override {
    opened.push_back(path);
    if (openFails) return fail("无法打开");
    return {};
  }
  Status registerShortcut(const std::string& accelerator, std::function<void()> action) override {
    registerCalls.push_back(accelerator);
    auto h = parseShortcut(accelerator);
    if (!h) return failed(h);
    if (shortcuts.contains(h->canonical)) return fail("already registered");
    if (heldElsewhere.contains(h->canonical)) return fail("held by another program");
    shortcuts[h->canonical] = std::move(action);
    return {};
  }
  bool isShortcutRegistered(const std::string& accelerator) override {
    auto h = parseShortcut(accelerator);
    return h && shortcuts.contains(h->canonical);
  }
  void unregisterShortcut(const std::string& accelerator) override {
    unregisterCalls.push_back(accelerator);
    if (auto h = parseShortcut(accelerator)) shortcuts.erase(h->canonical);
  }
  // The user presses a combination; false when nothing of ours is bound to it.
  bool pressShortcut(const std::string& accelerator) {
    auto h = parseShortcut(accelerator);
    if (!h || !shortcuts.contains(h->canonical)) return false;
    shortcuts[h->canonical]();
    return true;
  }
  // The canonical forms registered now, sorted.
  std::vector<std::string> registered() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : shortcuts) out.push_back(k);
    return out;
  }
  std::string downloadsFolder() override { return downloads; }
  std::string configDirectory() override { return configDir; }

  // Fires a quit as the shell would: before-quit, then will-quit unless prevented.
  bool fireQuit() {
    QuitEvent e;
    if (beforeQuitHandler) beforeQuitHandler(e);
    if (e.prevented) return false;
    if (willQuitHandler) willQuitHandler();
    return true;
  }

  FakeWindow& window(std::size_t i) { return *windows.at(i); }

  // Capture runs started so far.
  std::size_t captureRuns() const {
    return static_cast<std::size_t>(std::count(taskKinds.begin(), taskKinds.end(), taskKind::capture));
  }

  // Runs the background tasks started so far, and those they start, in order.
  void runTasks() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.erase(tasks.begin());
      task();
    }
  }

  // Set up by tests.
  struct folderDialog {
    Window* owner;
    std::string title, start;
  };
  std::vector<folderDialog> folderDialogs;
  Result<std::optional<std::string>> folderAnswer = std::optional<std::string>();  // cancelled
  bool otherInstanceRunning = false;
  bool runFails = false;
  bool trayFails = false;
  bool windowFails = false;
  Bounds trayRect{};
  Point cursor{};
  Bounds workArea{0, 0, 1920, 1040};
  std::string downloads = "/home/u/Downloads";
  std::string configDir;
  std::function<void()> duringRun;
  bool clipboardFails = false;
  bool notificationsFail = false;
  bool openFails = false;
  std::set<std::string> heldElsewhere;  // canonical forms other programs hold

  // Observed.
  std::string name, trayId;
  int runs = 0, quitRequests = 0;
  std::vector<std::shared_ptr<FakeWindow>> windows;
  std::shared_ptr<FakeTray> tray;
  std::vector<Point> nearestAsked;
  std::vector<std::function<void()>> tasks;
  std::vector<taskKind> taskKinds;  // of every task started
  std::optional<RgbaImage> clipboard;
  std::shared_ptr<const pngParts> clipboardPng;
  std::vector<Notification> notifications;
  std::vector<std::string> revealed, opened;
  std::map<std::string, std::function<void()>> shortcuts;  // by canonical form
  std::vector<std::string> registerCalls, unregisterCalls;
  std::function<void(std::vector<std::string>, std::string)> secondInstance;
  std::function<void()> readyHandler, willQuitHandler;
  std::function<void(QuitEvent&)> beforeQuitHandler;
};

}  // namespace scrollcap::app::testing
