#pragma once
// The application: its state, split by concern (the run in progress, the recording, the
// settings and shortcuts, the tray and its windows), and what ties them together: start-up,
// the command line, the capture's stages and the quit guard. Everything here runs on the UI
// thread; background tasks (the capture run, notices, folders) reach it only through
// Shell::dispatch.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture_control.h"
#include "app/capture_port.h"
#include "app/output.h"
#include "app/settings_control.h"
#include "app/shell.h"
#include "app/tray_panel.h"
#include "core/settings/settings.h"
#include "ui/window.h"

namespace scrollcap::app {

struct desktopPalette;

// Everything else a view may ask for; every other change to the state goes through here.
class viewActions {
 public:
  virtual void capture(captureMode mode) = 0;
  virtual void pinClipboard() = 0;
  virtual void showSettings() = 0;
  virtual void showSettingsTab(std::int64_t tab) = 0;
  virtual void hidePanel() = 0;
  virtual void closeSettings() = 0;
  virtual void openFolder() = 0;
  virtual void revealFile(const std::string& path) = 0;
  virtual void quit() = 0;
  virtual void applySettings() = 0;
  virtual void pickFolder() = 0;
  virtual void useDownloadsFolder() = 0;
  virtual void beginShortcutRecording(std::int64_t which) = 0;
  virtual void cancelShortcutRecording() = 0;
  virtual bool recordShortcut(const shortcutKeyEvent& event) = 0;

 protected:
  ~viewActions() = default;
};

class appState;

// The window contents, rebuilt on every redraw. They read the state, edit the draft, and
// ask the actions for anything else.
class appViews {
 public:
  appViews(const appState& state, settingsEdit& edit, viewActions& actions)
      : state_(state), edit_(edit), actions_(actions) {}
  void panel(ui::Context& ctx);
  void settings(ui::Context& ctx);

 private:
  void settingsTabs(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette);
  void settingsFooter(ui::Context& ctx, const ui::Theme& theme);
  void captureSettings(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette);
  void shortcutSettings(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette);
  void videoSettings(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette);
  // The recorder control for shortcut `which`, showing `value`.
  void shortcutControl(ui::Context& ctx, const std::string& label, const std::string& value, std::int64_t which);

  const appState& state_;
  settingsEdit& edit_;
  viewActions& actions_;
};

class appState final : public viewActions {
 public:
  appState(Shell& shell, CapturePort& screen);
  appState(const appState&) = delete;
  appState& operator=(const appState&) = delete;

  // Read-only views of each concern's state.
  const captureControl& captureState() const { return capture_; }
  const recordingControl& recordingState() const { return recording_; }
  const settingsControl& settingsState() const { return settings_; }
  const trayPanel& trayState() const { return tray_; }
  // The settings window's draft, which its widgets edit directly.
  settingsEdit& edit() { return settings_.edit(); }
  // A clock tests can replace, for the tray click just after the panel hid itself.
  void setClock(std::function<std::chrono::steady_clock::time_point()> clock) { tray_.setClock(std::move(clock)); }

  // The command-line arguments after the program path, acted on at the end of ready().
  std::vector<std::string> args;
  // How start-up went: a failure ends the program and main() reports it.
  Status started;
  // Lets the windows and a just-used tray menu leave the screen before the overlay.
  std::chrono::milliseconds overlayDelay{120};

  // Subscribes the shell's second-instance, ready, before-quit and will-quit events.
  void subscribe();
  void ready();
  void launchAction(const std::vector<std::string>& arguments, bool defaultSettings);
  void showPanel();
  void showSettings() override;
  void showSettingsTab(std::int64_t tab) override;
  void hidePanel() override;
  void closeSettings() override;
  void quit() override;
  void useDownloadsFolder() override;
  void setStatus(const std::string& text);
  std::string videoMenuLabel() const;

  // Event handlers installed by main() and ready().
  void secondInstance(const std::vector<std::string>& arguments);
  void trayClick();
  void trayMenu();
  bool closeRequested(Window& window);  // true: the close is prevented
  void beforeQuit(QuitEvent& event);
  void willQuit();

  // Workflow entry points the tray, the command line and the quit guard use.
  // Starts a capture of `mode`, or stops the running one where that mode allows it.
  void capture(captureMode mode) override;
  void openFolder() override;

  // Pins (pin_actions.cpp). The clipboard's picture pinned about the pointer, read on a
  // background task.
  void pinClipboard() override;
  // `picture` pinned, or the notice saying why it could not be.
  void pinPicture(const capturedPicture& picture);
  // What a pin's menu or keys asked.
  void pinRequested(pinRequest request);
  // The editor on a pin, as a run of its own; what it gives replaces the pin's picture.
  void annotatePin(pinRequest request);
  // Shows the file selected in the file manager, from a background task.
  void revealFile(const std::string& path) override;

  // The capture's stages on the UI thread (capture_workflow.cpp).
  // The overlay is gone: a long screenshot or a recording can now be stopped by `stop`.
  void beginRun(captureMode mode, std::function<void()> stop);
  // The editor sent the run back to the overlay.
  void pickAgain();
  // The picture between its grab and its output: what goes out, or nothing when the user
  // let it go.
  std::optional<capturedPicture> reviewPicture(capturedPicture picture);
  // The end of every run.
  void finishCapture();
  void showResult(const captureResult& result);
  // Status line and notification; a click on the notification reveals `path`.
  void report(const std::string& title, const std::string& detail, const std::string& path);
  std::string captureSummary() const;

  // Recording control.
  // A recording is running past the overlay and has not begun saving.
  bool canStopVideo() const;
  std::string videoButtonLabel() const;
  // A recording's first frame is taken, and each second after it.
  void recordingProgress(std::chrono::nanoseconds elapsed, const std::string& stopHint);
  void markVideoSaving();
  void finishVideo(const videoResult& result);
  // The end of a run that failed without a result of its own (memory ran out).
  void abandonCapture(captureMode mode, const Error& error);
  void stopVideo();

  // The settings window's actions.
  void applySettings() override;
  void beginShortcutRecording(std::int64_t which) override;
  void cancelShortcutRecording() override;
  bool recordShortcut(const shortcutKeyEvent& event) override;
  // Opens the folder dialog for the save directory on a background task.
  void pickFolder() override;

 private:
  Shell& shell_;
  CapturePort& screen_;
  captureControl capture_;
  recordingControl recording_;
  trayPanel tray_;
  settingsControl settings_;
  appViews views_;
  bool quitting_ = false;  // the quit has passed its guard: windows close for real
};

// How a recording can be stopped: by its shortcut when that is registered, else the tray.
std::string recordingStopHint(const std::string& key, bool registered);

// Process entry over a shell: single instance, state, event wiring, event loop.
// Returns the process exit status.
int main(Shell& shell, CapturePort& screen, std::vector<std::string> args);

}  // namespace scrollcap::app
