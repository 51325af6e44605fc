#pragma once
// The application's one state record and the operations of its spine: start-up, the tray,
// the two windows, the command line and the quit guard. Everything here runs on the UI
// thread; background tasks (the capture run, notices, folders) reach it only through
// Shell::dispatch.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture_port.h"
#include "app/output.h"
#include "app/shell.h"
#include "core/settings/settings.h"
#include "ui/window.h"

namespace scrollcap::app {

struct desktopPalette;

enum class captureMode { stillCapture, longCapture, videoCapture };
using enum captureMode;

// Which shortcut the recorder is capturing.
inline constexpr std::int64_t recordScreenshotShortcut = 1;
inline constexpr std::int64_t recordScrollcapShortcut = 2;
inline constexpr std::int64_t recordVideoShortcut = 3;

inline constexpr int panelGap = 8;  // between the panel and the tray icon
// A click on the tray icon first takes the focus from the panel, which hides it; a click
// that ends this soon after that blur was meant to close the panel, not to reopen it.
inline constexpr std::chrono::milliseconds trayClickAfterBlur{400};

// A key event as the recorder sees it: the Windows virtual key (0 when the press reports
// none, as for a modifier alone) and the modifier bits of core/shortcuts.
struct shortcutKeyEvent {
  bool keyPress = true;
  unsigned key = 0;
  unsigned modifiers = 0;
  bool repeat = false;
};

// The settings window's footer line: what the last save did, or what stopped it.
struct settingsNote {
  std::string text;
  bool saved = false;  // shown as a success; any other text is a problem
};

// What the windows' widgets change directly: the settings window's draft and whether the
// shortcut recorder has the keyboard focus.
struct settingsEdit {
  settings draft{};
  bool shortcutFocus = false;
};

// Everything else a view may ask for; every other change to the state goes through here.
class viewActions {
 public:
  virtual void capture(captureMode mode) = 0;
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

class appState final : public settingsEdit, public viewActions {
 public:
  appState(Shell& shell, CapturePort& screen) : shell_(shell), screen_(screen) {}
  appState(const appState&) = delete;
  appState& operator=(const appState&) = delete;

  std::shared_ptr<Window> panel;
  std::shared_ptr<Window> preferences;
  std::shared_ptr<TrayIcon> tray;
  settings config{};
  std::string configPath;
  std::string downloads;
  std::string status;
  settingsNote settingsStatus;
  std::string hotkeyStatus;
  std::int64_t settingsTab = 0;
  std::int64_t shortcutRecording = 0;
  std::string lastFile;
  bool busy = false;
  bool selecting = false;
  bool quitting = false;
  captureMode activeMode = stillCapture;
  bool quitAfterRecording = false;
  std::vector<std::uint8_t> idleIcon;
  std::vector<std::uint8_t> recordingIcon;
  std::function<void()> stop;

  // The command-line arguments after the program path, acted on at the end of ready().
  std::vector<std::string> args;
  // How start-up went: a failure ends the program and main() reports it.
  Status started;
  // When the panel last hid itself on losing focus; a clock tests can replace.
  std::chrono::steady_clock::time_point panelBlurredAt{};
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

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
  // Shows the file selected in the file manager, from a background task.
  void revealFile(const std::string& path) override;
  // The picture between its grab and its output, on the UI thread: what goes out, or
  // nothing when the user let it go.
  std::optional<capturedPicture> reviewPicture(capturedPicture picture);
  // The end of every run, on the UI thread.
  void finishCapture();
  void showResult(const captureResult& result);
  // Status line and notification; a click on the notification reveals `path`.
  void report(const std::string& title, const std::string& detail, const std::string& path);
  std::string captureSummary() const;

  // Recording control.
  // A recording is running past the overlay and has not begun saving.
  bool canStopVideo() const;
  std::string videoButtonLabel() const;
  void markVideoSaving();
  void finishVideo(const videoResult& result);
  // Lets the windows and a just-used tray menu leave the screen before the overlay.
  std::chrono::milliseconds overlayDelay{120};
  // The end of a run that failed without a result of its own (memory ran out).
  void abandonCapture(captureMode mode, const Error& error);
  void stopVideo();
  // Global shortcuts and their recorder.
  // The shortcut string of each action in `s`: screenshot, scrollcap, then recording when
  // set; strings naming one combination are bound once, to the later action.
  std::vector<std::pair<std::string, std::function<void()>>> shortcutActions(const settings& s);
  // Registers the shortcuts of `config`; the warning for those that failed, or empty.
  std::string registerAtStartup();
  // Swaps the shortcuts of `old` for those of `updated`; on failure those of `config`
  // are registered again.
  Status registerSettings(const settings& old, const settings& updated);
  // Validates the draft, swaps the shortcuts and saves; the outcome is `settingsStatus`.
  void applySettings() override;
  void beginShortcutRecording(std::int64_t which) override;
  void cancelShortcutRecording() override;
  // The recorder control's input handler: true when the event was consumed.
  bool recordShortcut(const shortcutKeyEvent& event) override;
  // Opens the folder dialog for the save directory on a background task.
  void pickFolder() override;

 private:
  Shell& shell_;
  CapturePort& screen_;
  appViews views_{*this, *this, *this};
};

// How a recording can be stopped: by its shortcut when that is registered, else the tray.
std::string recordingStopHint(const std::string& key, bool registered);

// Process entry over a shell: single instance, state, event wiring, event loop.
// Returns the process exit status.
int main(Shell& shell, CapturePort& screen, std::vector<std::string> args);

}  // namespace scrollcap::app
