#pragma once
// The settings and the global shortcuts: what is in force, the settings window's draft and
// what its last save did, the recorder of a new combination, and the registrations with
// the system. Only the UI thread changes this state; the views read it through the const
// members and edit the draft directly.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/capture_control.h"
#include "app/shell.h"
#include "core/settings/settings.h"

namespace scrollcap::app {

// Which shortcut the recorder is capturing.
inline constexpr std::int64_t recordScreenshotShortcut = 1;
inline constexpr std::int64_t recordScrollcapShortcut = 2;
inline constexpr std::int64_t recordVideoShortcut = 3;
inline constexpr std::int64_t recordPinShortcut = 4;

// A key event as the recorder sees it: the Windows virtual key (0 when the press reports
// none, as for a modifier alone) and the modifier bits of core/input.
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

class settingsControl {
 public:
  // `trigger` starts a capture when its shortcut is pressed, `pin` pins the clipboard's
  // picture; `changed` redraws what shows the settings.
  settingsControl(Shell& shell, std::function<void(captureMode)> trigger, std::function<void()> pin,
                  std::function<void()> changed)
      : shell_(shell), trigger_(std::move(trigger)), pin_(std::move(pin)), changed_(std::move(changed)) {}

  const settings& config() const { return config_; }
  const std::string& configPath() const { return configPath_; }
  const std::string& downloads() const { return downloads_; }
  const settingsNote& note() const { return note_; }
  // Which shortcuts could not be registered, or empty.
  const std::string& shortcutWarning() const { return shortcutWarning_; }
  std::int64_t tab() const { return tab_; }
  // The shortcut the recorder is capturing, 0 for none.
  std::int64_t recording() const { return recording_; }
  const settingsEdit& edit() const { return edit_; }
  settingsEdit& edit() { return edit_; }

  // Start-up: the defaults, then the file in `configDirectory` (when known) over them;
  // false when the file could not be read and the defaults are used.
  bool load(const std::string& downloads, const std::string& configDirectory);
  // Registers the shortcuts in force; those that failed make the warning.
  void registerShortcuts();
  // The settings window opens: the draft starts from what is in force.
  void beginEditing();
  void showTab(std::int64_t tab);
  void useDownloadsFolder();
  void setDraftDirectory(const std::string& directory);
  void setNote(settingsNote note);
  // Validates the draft, swaps the shortcuts and saves; the outcome is the note.
  void apply();

  // The shortcut string of each action in `s`: screenshot, scrollcap, then recording and pin
  // when set; strings naming one combination are bound once, to the later action.
  std::vector<std::pair<std::string, std::function<void()>>> shortcutActions(const settings& s) const;
  void beginRecording(std::int64_t which);
  void cancelRecording();
  // The recorder control's input handler: true when the event was consumed.
  bool record(const shortcutKeyEvent& event);

 private:
  // Registers the shortcuts of `config_`; the warning for those that failed, or empty.
  std::string registerInForce();
  // Swaps the shortcuts of `old` for those of `updated`; on failure those in force are
  // registered again.
  Status swapShortcuts(const settings& old, const settings& updated);
  void changed() const;

  Shell& shell_;
  std::function<void(captureMode)> trigger_;
  std::function<void()> pin_;
  std::function<void()> changed_;
  settings config_{};
  std::string configPath_;
  std::string downloads_;
  settingsEdit edit_;
  settingsNote note_;
  std::string shortcutWarning_;
  std::int64_t tab_ = 0;
  std::int64_t recording_ = 0;
};

}  // namespace scrollcap::app
