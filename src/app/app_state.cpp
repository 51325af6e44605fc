#include "app/app_state.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/app_icon.h"
#include "core/fs/path.h"
#include "core/video/recorder.h"

namespace scrollcap::app {
namespace {

constexpr const char* appName = "Scrollcap";
constexpr const char* trayId = "scrollcap";
constexpr const char* tooltipPrefix = "Scrollcap · ";

}  // namespace

int main(Shell& shell, CapturePort& screen, std::vector<std::string> args) {
  shell.setName(appName);
  if (!shell.requestSingleInstanceLock()) return 0;  // handed over to the running instance

  appState app(shell, screen);
  app.args = std::move(args);
  app.subscribe();

  Status ran = shell.run();
  if (ran && !app.started) ran = std::move(app.started);
  if (!ran) {
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now)) std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", local);
    std::fprintf(stderr, "%s %s\n", when, ran.error().text().c_str());
    return 1;
  }
  return 0;
}

void appState::subscribe() {
  shell_.onSecondInstance([this](std::vector<std::string> arguments, std::string) { secondInstance(arguments); });
  shell_.onReady([this] { ready(); });
  shell_.onBeforeQuit([this](QuitEvent& event) { beforeQuit(event); });
  shell_.onWillQuit([this] { willQuit(); });
}

void appState::ready() {
  downloads = shell_.downloadsFolder();
  config = defaultSettings(downloads);
  status = "就绪";
  if (const std::string dir = shell_.configDirectory(); !dir.empty()) {
    configPath = utf8Path(fsPath(dir) / "ScrollcapTool" / "settings.json");
    loadedSettings loaded = loadSettings(configPath, config);
    config = std::move(loaded.value);
    if (loaded.error) status = "无法读取设置，已使用默认值";
  }
  idleIcon = appIcon(idleAccent);
  recordingIcon = appIcon(recordingAccent);

  auto panelWindow = shell_.createWindow({.title = "Scrollcap",
                                          .width = 368,
                                          .height = 326,
                                          .hidden = true,
                                          .frameless = true,
                                          .resizable = false,
                                          .alwaysOnTop = true,
                                          .skipTaskbar = true,
                                          .view = [this](ui::Context& ctx) { views_.panel(ctx); }});
  auto settingsWindow = shell_.createWindow({.title = "Scrollcap · 设置",
                                             .width = 800,
                                             .height = 610,
                                             .minWidth = 710,
                                             .minHeight = 510,
                                             .hidden = true,
                                             .view = [this](ui::Context& ctx) { views_.settings(ctx); }});
  // Without its two windows the program has nothing to show: it ends, saying why.
  if (!panelWindow || !settingsWindow) {
    started = fail(std::move(!panelWindow ? panelWindow.error() : settingsWindow.error()));
    shell_.quit();
    return;
  }
  panel = std::move(*panelWindow);
  preferences = std::move(*settingsWindow);
  preferences->setIcon(idleIcon);
  // A shortcut recording never outlives the settings window's focus.
  preferences->onBlur([this] { cancelShortcutRecording(); });
  preferences->onHide([this] { cancelShortcutRecording(); });
  panel->onClose([this] { return closeRequested(*panel); });
  preferences->onClose([this] { return closeRequested(*preferences); });
  panel->onBlur([this] {
    if (panel->isVisible()) panelBlurredAt = clock();
    panel->hide();
  });

  if (auto created = shell_.createTray(trayId, idleIcon, appName); !created) {
    setStatus("无法创建托盘图标，请使用设置窗口");
    showSettings();
  } else {
    tray = std::move(*created);
    tray->onClick([this] { trayClick(); });
    tray->onRightClick([this] { trayMenu(); });
  }

  hotkeyStatus = registerAtStartup();
  // A recording cut off by a killed program or a power loss left its temporary folder.
  shell_.runTask(taskKind::shellWork, [directory = config.Directory] { removeAbandonedRecordings(directory); });
  launchAction(args, false);
}

void appState::secondInstance(const std::vector<std::string>& arguments) {
  if (!preferences) return;  // before ready(): nothing to act on yet
  launchAction(arguments, true);
}

void appState::launchAction(const std::vector<std::string>& arguments, bool defaultSettings) {
  if (selecting) return;
  if (arguments.empty() && defaultSettings) {
    showSettings();
    return;
  }
  for (const std::string& a : arguments) {
    if (a == "--capture") {
      capture(stillCapture);
      return;
    }
    if (a == "--settings") {
      showSettings();
      return;
    }
  }
}

void appState::trayClick() {
  if (panel->isVisible()) {
    panel->hide();
  } else if (!selecting && clock() - panelBlurredAt > trayClickAfterBlur) {
    showPanel();
  }
}

void appState::trayMenu() {
  panel->hide();
  std::vector<MenuItem> items{
      {"截图", [this] { capture(stillCapture); }},
      {"长截图 / 停止长截图", [this] { capture(longCapture); }},
      {videoMenuLabel(), [this] { capture(videoCapture); }},
      {"设置…", [this] { showSettings(); }},
      {"打开保存目录", [this] { openFolder(); }},
      MenuItem::divider(),
      {"退出", [this] { shell_.quit(); }},
  };
  tray->setMenu(std::move(items));
  tray->popUpMenu();
  tray->setMenu(std::nullopt);  // every right-click builds the labels afresh
}

std::string appState::videoMenuLabel() const {
  if (busy && activeMode == videoCapture && !selecting) return videoButtonLabel();  // stop, or saving
  if (!config.VideoKey.empty()) return "录屏 (" + config.VideoKey + ")";
  return "录屏";
}

bool appState::closeRequested(Window& window) {
  if (quitting) return false;
  if (&window == panel.get() || tray) {
    window.hide();
  } else {
    // Without a tray the settings window is the only way in: closing it quits.
    shell_.quit();
  }
  return true;
}

void appState::showPanel() {
  const Bounds icon = tray ? tray->bounds() : Bounds{};
  Point anchor{icon.x, icon.y};
  if (icon.width == 0 || icon.height == 0) anchor = shell_.cursorPosition();
  const Bounds work = shell_.workAreaNearest(anchor);
  const Bounds size = panel->bounds();

  int x = anchor.x + (icon.width - size.width) / 2;
  int y = anchor.y - size.height - panelGap;
  if (y < work.y) y = anchor.y + icon.height + panelGap;
  // When the panel is larger than the work area its left and top edges win.
  x = std::max(work.x, std::min(x, work.x + work.width - size.width));
  y = std::max(work.y, std::min(y, work.y + work.height - size.height));

  panel->setPosition(x, y);
  panel->show();
  panel->focus();
}

void appState::showSettings() {
  panel->hide();
  if (!preferences->isVisible()) {
    draft = config;
    settingsStatus = {};
    preferences->center();
  }
  preferences->show();
  preferences->focus();
}

void appState::showSettingsTab(std::int64_t tab) {
  cancelShortcutRecording();
  settingsTab = tab;
  if (preferences) preferences->redraw();
}

// Escape in the panel: after the key's own handling is done.
void appState::hidePanel() {
  shell_.dispatch([this] {
    if (panel) panel->hide();
  });
}

// Without a tray the settings window is the program's only way in: closing it quits.
void appState::closeSettings() {
  if (!tray) {
    quit();
  } else if (preferences) {
    preferences->hide();
  }
}

void appState::quit() { shell_.quit(); }

void appState::useDownloadsFolder() {
  draft.Directory = downloads;
  if (preferences) preferences->redraw();
}

void appState::setStatus(const std::string& text) {
  status = text;
  if (panel) panel->redraw();
  if (preferences) preferences->redraw();
  if (tray) tray->setTooltip(tooltipPrefix + status);
}

void appState::beforeQuit(QuitEvent& event) {
  if (!busy) {
    quitting = true;
    return;
  }
  event.preventDefault();
  if (activeMode == videoCapture && !selecting) {
    quitAfterRecording = true;
    stopVideo();
  } else if (stop) {
    stop();
    setStatus("正在保存，请完成后再退出");
  }
  // A screenshot in progress or the overlay open: the quit is simply refused.
}

void appState::willQuit() {
  if (tray) tray->destroy();
}

// --- Seams filled by the capture workflow, the recording control and the shortcuts. ---

}  // namespace scrollcap::app
