/*
 * Runs the program over a shell: main() takes the single-instance lock, subscribes the events and
 * enters the event loop, and ready() then builds the windows, tray and shortcuts. Requests from
 * the tray, the command line and the windows meet in the same few methods, which hand the work to
 * the capture, recording, settings and tray members. Leaving goes through a guard: beforeQuit()
 * refuses while a capture is busy, and closeRequested() hides windows or asks to quit until that
 * guard has passed.
 */
#include "app/app_state.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/video/recorder.h"

namespace scrollcap::app {
namespace {

constexpr const char* appName = "Scrollcap";

}  // namespace

int main(Shell& shell, CapturePort& screen, std::vector<std::string> args) {
  shell.setName(appName);
  if (!shell.requestSingleInstanceLock()) return 0;  // handed over to the running instance

  appState app(shell, screen);
  app.args = std::move(args);
  app.subscribe();

  Status ran = shell.run();
  // An error from the loop itself comes first; only when the loop ended well does a start-up
  // failure kept by ready() decide the exit status.
  if (ran && !app.started) ran = std::move(app.started);
  if (!ran) {
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    // If the local time can't be had, `when` stays empty and the error is still printed.
    if (const std::tm* local = std::localtime(&now)) std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", local);
    std::fprintf(stderr, "%s %s\n", when, ran.error().text().c_str());
    return 1;
  }
  return 0;
}

// Members are built in the order the class declares them, so settings_ must stay declared before
// views_, which takes a reference to its draft here.
appState::appState(Shell& shell, CapturePort& screen)
    : shell_(shell),
      screen_(screen),
      capture_(shell),
      recording_(shell),
      tray_(shell),
      settings_(
          shell, [this](captureMode mode) { capture(mode); }, [this] { pinClipboard(); }, [this] { tray_.redraw(); }),
      views_(*this, settings_.edit(), *this) {}

void appState::subscribe() {
  shell_.onSecondInstance([this](std::vector<std::string> arguments, std::string) { secondInstance(arguments); });
  shell_.onReady([this] { ready(); });
  shell_.onBeforeQuit([this](QuitEvent& event) { beforeQuit(event); });
  shell_.onWillQuit([this] { willQuit(); });
}

void appState::ready() {
  const bool read = settings_.load(shell_.downloadsFolder(), shell_.configDirectory());
  tray_.setStatus(read ? "就绪" : "无法读取设置，已使用默认值");
  // Without its two windows the program has nothing to show: it ends, saying why.
  if (Status created = tray_.createWindows([this](ui::Context& ctx) { views_.panel(ctx); },
                                           [this](ui::Context& ctx) { views_.settings(ctx); });
      !created) {
    // Kept for main() to report after the loop ends, since this handler has no caller to return an
    // error to.
    started = std::move(created);
    shell_.quit();
    return;
  }
  // A shortcut recording never outlives the settings window's focus.
  tray_.onSettingsLeft([this] { cancelShortcutRecording(); });
  tray_.onClose([this](Window& window) { return closeRequested(window); });
  shell_.onPinRequest([this](pinRequest request) { pinRequested(std::move(request)); });

  if (!tray_.createTray([this] { trayClick(); }, [this] { trayMenu(); })) {
    setStatus("无法创建托盘图标，请使用设置窗口");
    showSettings();
  }

  settings_.registerShortcuts();
  // A recording cut off by a killed program or a power loss left its temporary folder.
  shell_.runTask(taskKind::shellWork,
                 [directory = settings_.config().Directory] { removeAbandonedRecordings(directory); });
  // With false, a first start without arguments opens nothing; secondInstance() passes true, so
  // launching the program again brings up the settings.
  launchAction(args, false);
}

void appState::secondInstance(const std::vector<std::string>& arguments) {
  if (!tray_.settingsWindow()) return;  // before ready(): nothing to act on yet
  launchAction(arguments, true);
}

// The first known argument wins and the rest are dropped: `--pin --capture` only pins. Unknown
// ones are skipped, and a list of nothing but unknown ones does nothing, even with
// `defaultSettings` true, because that applies to an empty list alone.
void appState::launchAction(const std::vector<std::string>& arguments, bool defaultSettings) {
  if (capture_.selecting()) return;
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
    if (a == "--pin") {
      pinClipboard();
      return;
    }
  }
}

void appState::trayClick() { tray_.trayClick(capture_.selecting()); }

void appState::trayMenu() {
  std::vector<MenuItem> items{
      {"截图", [this] { capture(stillCapture); }},
      {"长截图 / 停止长截图", [this] { capture(longCapture); }},
      {videoMenuLabel(), [this] { capture(videoCapture); }},
      {"贴图", [this] { pinClipboard(); }},
  };
  // The menu is put together on each call, so this entry shows only while there are pins to close.
  if (shell_.pinCount() > 0) items.push_back({"关闭全部贴图", [this] { shell_.closeAllPins(); }});
  items.insert(items.end(), {
      {"设置…", [this] { showSettings(); }},
      {"打开保存目录", [this] { openFolder(); }},
      MenuItem::divider(),
      {"退出", [this] { shell_.quit(); }},
  });
  tray_.popUpMenu(std::move(items));
}


std::string appState::videoMenuLabel() const {
  if (capture_.running(videoCapture)) return videoButtonLabel();  // stop, or saving
  const std::string& key = settings_.config().VideoKey;
  // A key of "F9" gives "录屏 (F9)"; an empty key leaves the plain label.
  if (!key.empty()) return "录屏 (" + key + ")";
  return "录屏";
}

// Returning true keeps the window from being destroyed, even when a quit is asked for here: the
// guard may still refuse that quit. Once quitting_ is set, false lets the close go ahead.
bool appState::closeRequested(Window& window) {
  if (quitting_) return false;
  if (tray_.isPanel(window) || tray_.hasTray()) {
    tray_.hide(window);
  } else {
    // Without a tray the settings window is the only way in: closing it quits.
    shell_.quit();
  }
  return true;
}

void appState::showPanel() { tray_.showPanel(); }

void appState::showSettings() {
  // Editing begins only when the window was not on screen, so asking for it again doesn't restart
  // an edit under way.
  if (!tray_.settingsVisible()) settings_.beginEditing();
  tray_.showSettings();
}

void appState::showSettingsTab(std::int64_t tab) { settings_.showTab(tab); }

// Escape in the panel: after the key's own handling is done.
void appState::hidePanel() {
  shell_.dispatch([this] { tray_.hidePanel(); });
}

// Without a tray the settings window is the program's only way in: closing it quits.
void appState::closeSettings() {
  if (!tray_.hasTray()) {
    quit();
  } else {
    tray_.hideSettings();
  }
}

void appState::quit() { shell_.quit(); }

void appState::useDownloadsFolder() { settings_.useDownloadsFolder(); }

void appState::setStatus(const std::string& text) { tray_.setStatus(text); }

// Sets quitting_ only when nothing is busy, as from then on closeRequested() stops holding windows
// back.
void appState::beforeQuit(QuitEvent& event) {
  if (!capture_.busy()) {
    quitting_ = true;
    return;
  }
  event.preventDefault();
  if (capture_.running(videoCapture)) {
    // Noted before the stop, so the wish to quit is already in place whenever saving ends.
    recording_.askQuitWhenSaved();
    stopVideo();
  } else if (capture_.requestStop()) {
    setStatus("正在保存，请完成后再退出");
  }
  // A screenshot in progress or the overlay open: the quit is simply refused.
}

void appState::willQuit() { tray_.removeTray(); }

void appState::applySettings() { settings_.apply(); }
void appState::beginShortcutRecording(std::int64_t which) { settings_.beginRecording(which); }
void appState::cancelShortcutRecording() { settings_.cancelRecording(); }
bool appState::recordShortcut(const shortcutKeyEvent& event) { return settings_.record(event); }

void appState::pickFolder() {
  // The owner window and starting folder are read here on the UI thread; the task gets copies and
  // doesn't touch the settings.
  Window* owner = tray_.settingsWindow();
  shell_.runTask(taskKind::shellWork, [this, owner, start = settings_.edit().draft.Directory] {
    auto chosen = shell_.pickFolder(owner, "选择保存目录", start);
    shell_.dispatch([this, chosen = std::move(chosen)] {
      // Three outcomes, handled back on the UI thread: an error becomes a note, a chosen path goes
      // into the draft, and a result without a path changes nothing and only redraws.
      if (!chosen) settings_.setNote({"无法打开目录选择器：" + chosen.error().text()});
      else if (*chosen) settings_.setDraftDirectory(**chosen);
      else tray_.redrawSettings();
    });
  });
}

}  // namespace scrollcap::app
