// The three global shortcuts: registering them, swapping them when settings are saved,
// and the recorder that captures a new combination in the settings window.
#include <algorithm>

#include "app/app_state.h"
#include "core/fs/path.h"
#include "core/shortcuts/shortcut.h"

namespace scrollcap::app {
namespace {

// An all-blank string returns empty here, before find_last_not_of and substr run on it; substr
// would throw on npos. " a b " has first = 1 and last = 3, so 3 characters are kept: "a b". Blanks
// inside stay.
std::string trimmed(const std::string& s) {
  constexpr const char* space = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The draft string a recorder target edits.
std::string& draftKey(settings& s, std::int64_t which) {
  // Whatever is neither of the first two targets falls through to VideoKey, 0 included, so callers
  // must rule out the idle value 0 first, as recordShortcut does.
  return which == recordScreenshotShortcut  ? s.ScreenshotKey
         : which == recordScrollcapShortcut ? s.ScrollcapKey
                                            : s.VideoKey;
}

constexpr unsigned keyTabCode = 0x09, keyEscapeCode = 0x1B;

bool modifierKey(unsigned key) {
  // Key 0 counts as a modifier, so an event that names no key leaves the recorder waiting instead
  // of showing an error.
  return key == 0 || key == 0x10 || key == 0x11 || key == 0x12 || key == 0x5B || key == 0x5C ||
         (key >= 0xA0 && key <= 0xA5);
}

}  // namespace

// Builds the key-to-action list afresh from `s`. The same list serves for registering and for
// releasing, so both treat duplicates and an empty video key alike. The actions capture `this`.
std::vector<std::pair<std::string, std::function<void()>>> appState::shortcutActions(const settings& s) {
  std::vector<std::pair<std::string, std::function<void()>>> actions;
  auto add = [&](const std::string& key, std::function<void()> action) {
    for (auto& entry : actions)
      if (sameShortcut(entry.first, key)) {
        // If both capture keys name one combination, the list keeps one entry with the first
        // spelling and the long capture's action. applySettings refuses such settings, so this
        // matters only for a config that came by another way.
        entry.second = std::move(action);  // one combination, one action: the later wins
        return;
      }
    actions.emplace_back(key, std::move(action));
  };
  add(s.ScreenshotKey, [this] { capture(stillCapture); });
  add(s.ScrollcapKey, [this] { capture(longCapture); });
  if (!s.VideoKey.empty()) add(s.VideoKey, [this] { capture(videoCapture); });
  return actions;
}

std::string appState::registerAtStartup() {
  std::string failed;
  // Tries each shortcut even after a refusal, and joins the refused keys into one message; an
  // empty result means that all were taken. It reads `config`, which is why
  // cancelShortcutRecording and registerSettings can also use it to bring the settings in force
  // back.
  for (auto& [key, action] : shortcutActions(config)) {
    if (shell_.registerShortcut(key, std::move(action))) continue;
    if (!failed.empty()) failed += "、";
    failed += key;
  }
  return failed.empty() ? std::string() : "快捷键不可用：" + failed + "。请在设置中修改。";
}

// `config` must still hold the settings to fall back on when this runs, because the way back goes
// through registerAtStartup.
Status appState::registerSettings(const settings& old, const settings& updated) {
  // The old keys go first, so a combination that only moves from one action to another is free
  // when its new action asks for it.
  for (const auto& entry : shortcutActions(old)) shell_.unregisterShortcut(entry.first);
  auto actions = shortcutActions(updated);
  for (auto& [key, action] : actions) {
    if (shell_.registerShortcut(key, action)) continue;
    // Never left without shortcuts: release the new ones and take the old ones back.
    const std::string refused = key;
    for (const auto& entry : actions) shell_.unregisterShortcut(entry.first);
    hotkeyStatus = registerAtStartup();
    return fail("无法注册 " + refused + "，请检查格式或是否被占用");
  }
  return {};
}

void appState::applySettings() {
  // Ending a recording registers the shortcuts of `config` again, so the swap below starts from
  // the state it expects.
  cancelShortcutRecording();
  settings next = draft;
  next.Directory = trimmed(next.Directory);
  next.ScreenshotKey = trimmed(next.ScreenshotKey);
  next.ScrollcapKey = trimmed(next.ScrollcapKey);
  next.VideoKey = trimmed(next.VideoKey);
  auto redrawSettings = [this] {
    if (preferences) preferences->redraw();
  };

  if (next.Directory.empty() || !isAbsolutePath(next.Directory)) {
    settingsStatus = {"请选择有效的绝对目录"};
    return redrawSettings();
  }
  // The video shortcut is optional: when empty it skips both the format check and the comparisons.
  // The other two must be valid.
  const bool videoSet = !next.VideoKey.empty();
  if (!validHotkey(next.ScreenshotKey) || !validHotkey(next.ScrollcapKey) ||
      (videoSet && !validHotkey(next.VideoKey)) || sameShortcut(next.ScreenshotKey, next.ScrollcapKey) ||
      (videoSet &&
       (sameShortcut(next.ScreenshotKey, next.VideoKey) || sameShortcut(next.ScrollcapKey, next.VideoKey)))) {
    settingsStatus = {"请使用不同的快捷键，例如 Ctrl+Alt+R"};
    return redrawSettings();
  }
  if (configPath.empty()) {
    settingsStatus = {"找不到设置文件目录"};
    return redrawSettings();
  }
  // The text is compared, not the combination, so a new spelling of the same keys also goes
  // through the swap.
  const bool keysChanged = next.ScreenshotKey != config.ScreenshotKey || next.ScrollcapKey != config.ScrollcapKey ||
                           next.VideoKey != config.VideoKey;
  // Shortcuts are swapped before the file is written: a refused key then leaves the saved settings
  // untouched, and a failed write can still be undone by swapping back.
  if (keysChanged) {
    if (auto swapped = registerSettings(config, next); !swapped) {
      settingsStatus = {swapped.error().text()};
      return redrawSettings();
    }
  }
  if (auto saved = saveSettings(configPath, next); !saved) {
    if (keysChanged) (void)registerSettings(next, config);  // the old shortcuts come back
    settingsStatus = {"无法保存设置：" + saved.error().text()};
    return redrawSettings();
  }
  // Only now, with the keys held and the file written, do the new settings take force. `draft`
  // takes them too, so the window shows the trimmed values.
  config = next;
  draft = next;
  settingsStatus = {"设置已保存", true};
  // Each new shortcut was accepted, so an earlier complaint about refused ones no longer holds.
  if (keysChanged) hotkeyStatus.clear();
  if (panel) panel->redraw();
  redrawSettings();
}

void appState::beginShortcutRecording(std::int64_t which) {
  // Going straight from one recorder to another skips this, since the first one has already
  // released the shortcuts.
  if (shortcutRecording == 0 && preferences) {
    // A combination in use must reach the recorder rather than start its action.
    for (const auto& entry : shortcutActions(config)) shell_.unregisterShortcut(entry.first);
  }
  settingsStatus = {};
  shortcutRecording = which;
  if (preferences) preferences->redraw();
}

void appState::cancelShortcutRecording() {
  if (shortcutRecording == 0) return;
  // Cleared before anything else, so a second call returns at once and does not register the
  // shortcuts twice.
  shortcutRecording = 0;
  if (!preferences) return;
  hotkeyStatus = registerAtStartup();
  preferences->redraw();
}

// Returns true when the recorder has used up the event, and false when the window should handle it
// as usual.
bool appState::recordShortcut(const shortcutKeyEvent& event) {
  if (shortcutRecording == 0 || !event.keyPress) return false;
  // A held key is swallowed, so its repeats are not taken as further attempts.
  if (event.repeat) return true;
  // Shift is left out of the test, so Shift+Tab also ends the recording and moves on, while
  // Ctrl+Tab is treated as a combination.
  if (event.key == keyTabCode && !(event.modifiers & (modCtrl | modAlt | modWin))) {
    cancelShortcutRecording();
    return false;  // the Tab still moves the focus
  }
  if (event.key == keyEscapeCode && event.modifiers == 0) {
    cancelShortcutRecording();
    return true;
  }
  if (modifierKey(event.key)) return true;  // a modifier alone: keep waiting
  const std::string name = shortcutName(event.modifiers, event.key);
  auto redraw = [this] {
    if (preferences) preferences->redraw();
  };
  if (name.empty()) {
    settingsStatus = {"请按 Ctrl、Alt、Shift 或 Win，再按一个字母、数字或功能键"};
    redraw();
    return true;
  }
  // Compared with the draft, not with `config`, so a key changed a moment ago but not yet saved
  // counts as used. On a clash the recorder keeps waiting.
  for (std::int64_t other : {recordScreenshotShortcut, recordScrollcapShortcut, recordVideoShortcut}) {
    if (other != shortcutRecording && sameShortcut(name, draftKey(draft, other))) {
      settingsStatus = {"这个组合键已用于另一项操作，请换一个"};
      redraw();
      return true;
    }
  }
  // Must come before cancelShortcutRecording, which resets the target to 0. The new key stays in
  // the draft until applySettings; the cancel registers the shortcuts of `config`.
  draftKey(draft, shortcutRecording) = name;
  settingsStatus = {};
  cancelShortcutRecording();
  redraw();
  return true;
}

}  // namespace scrollcap::app
