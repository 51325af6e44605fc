// The settings in force and their draft, and the four global shortcuts: registering
// them, swapping them when settings are saved, and the recorder that captures a new
// combination in the settings window.
#include "app/settings_control.h"

#include <algorithm>

#include "core/fs/path.h"
#include "core/input/modifiers.h"
#include "core/shortcuts/shortcut.h"

namespace scrollcap::app {
namespace {

// Holds the settings in force (config_) beside an editable draft, and keeps the system's shortcut
// registrations in step with config_. load fills config_, registerShortcuts binds its keys and
// beginEditing copies it to the draft; apply then validates the draft, swaps the shortcuts, writes
// the file and only then makes the draft the settings in force. The recorder releases the
// registered shortcuts while it listens and writes the new combination to the draft, so every way
// out of it passes through cancelRecording, which registers config_ again.
std::string trimmed(const std::string& s) {
  constexpr const char* space = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The draft string a recorder target edits.
std::string& draftKey(settings& s, std::int64_t which) {
  // A target that is none of the first three, 0 included, yields PinKey, so callers must pass one
  // of the four recorder targets.
  return which == recordScreenshotShortcut  ? s.ScreenshotKey
         : which == recordScrollcapShortcut ? s.ScrollcapKey
         : which == recordVideoShortcut     ? s.VideoKey
                                            : s.PinKey;
}

constexpr std::int64_t shortcutTargets[] = {recordScreenshotShortcut, recordScrollcapShortcut, recordVideoShortcut,
                                            recordPinShortcut};
// The recording and pin shortcuts may be left unset; the other two may not.
bool optionalShortcut(std::int64_t which) { return which == recordVideoShortcut || which == recordPinShortcut; }

// Every shortcut set is valid and names a combination of its own.
bool usableShortcuts(settings& s) {
  for (std::int64_t which : shortcutTargets) {
    const std::string& key = draftKey(s, which);
    // An unset optional shortcut is fine and is skipped; an empty screenshot or scrollcap key goes
    // on to validHotkey.
    if (key.empty() && optionalShortcut(which)) continue;
    if (!validHotkey(key)) return false;
    // Looking only at lower targets compares each pair once: target 3 is checked against 1 and 2,
    // and 4 against 1, 2 and 3.
    for (std::int64_t other : shortcutTargets)
      if (other < which && sameShortcut(key, draftKey(s, other))) return false;
  }
  return true;
}

constexpr unsigned keyTabCode = 0x09, keyEscapeCode = 0x1B;

bool modifierKey(unsigned key) {
  // 0 means the press reported no key. The rest are the Windows codes for Shift, Ctrl and Alt
  // (0x10 to 0x12), the two Win keys, and the left and right forms of the first three (0xA0 to
  // 0xA5).
  return key == 0 || key == 0x10 || key == 0x11 || key == 0x12 || key == 0x5B || key == 0x5C ||
         (key >= 0xA0 && key <= 0xA5);
}

}  // namespace

bool settingsControl::load(const std::string& downloads, const std::string& configDirectory) {
  shell_.checkUiThread("settingsControl::load");
  downloads_ = downloads;
  config_ = defaultSettings(downloads_);
  // The defaults stay in force and configPath_ stays empty, which apply later refuses because
  // there is nowhere to save.
  if (configDirectory.empty()) return true;
  configPath_ = utf8Path(fsPath(configDirectory) / "ScrollcapTool" / "settings.json");
  loadedSettings loaded = loadSettings(configPath_, config_);
  config_ = std::move(loaded.value);
  return !loaded.error;
}

void settingsControl::registerShortcuts() {
  shell_.checkUiThread("settingsControl::registerShortcuts");
  shortcutWarning_ = registerInForce();
}

void settingsControl::beginEditing() {
  shell_.checkUiThread("settingsControl::beginEditing");
  // The whole draft is replaced, so edits left unsaved from an earlier opening are dropped.
  edit_.draft = config_;
  note_ = {};
}

void settingsControl::showTab(std::int64_t tab) {
  // Leaving the recorder's tab must end the recording, or the global shortcuts would stay
  // released.
  cancelRecording();
  tab_ = tab;
  changed();
}

void settingsControl::useDownloadsFolder() { setDraftDirectory(downloads_); }

void settingsControl::setDraftDirectory(const std::string& directory) {
  shell_.checkUiThread("settingsControl::setDraftDirectory");
  edit_.draft.Directory = directory;
  changed();
}

void settingsControl::setNote(settingsNote note) {
  shell_.checkUiThread("settingsControl::setNote");
  note_ = std::move(note);
  changed();
}

void settingsControl::changed() const {
  // Calling an empty std::function throws, so a missing callback is skipped.
  if (changed_) changed_();
}

std::vector<std::pair<std::string, std::function<void()>>> settingsControl::shortcutActions(const settings& s) const {
  std::vector<std::pair<std::string, std::function<void()>>> actions;
  // Shell refuses a combination that is already registered, so duplicates are merged here. If the
  // screenshot and pin keys both name Ctrl+Alt+R, one entry remains, with the first spelling and
  // the pin action.
  auto add = [&](const std::string& key, std::function<void()> action) {
    for (auto& entry : actions)
      if (sameShortcut(entry.first, key)) {
        entry.second = std::move(action);  // one combination, one action: the later wins
        return;
      }
    actions.emplace_back(key, std::move(action));
  };
  add(s.ScreenshotKey, [this] { trigger_(stillCapture); });
  add(s.ScrollcapKey, [this] { trigger_(longCapture); });
  if (!s.VideoKey.empty()) add(s.VideoKey, [this] { trigger_(videoCapture); });
  if (!s.PinKey.empty()) add(s.PinKey, [this] { pin_(); });
  return actions;
}

std::string settingsControl::registerInForce() {
  std::string failed;
  for (auto& [key, action] : shortcutActions(config_)) {
    // One refusal does not stop the others: the loop goes on and gathers each refused key for the
    // warning.
    if (shell_.registerShortcut(key, std::move(action))) continue;
    if (!failed.empty()) failed += "、";
    failed += key;
  }
  return failed.empty() ? std::string() : "快捷键不可用：" + failed + "。请在设置中修改。";
}

Status settingsControl::swapShortcuts(const settings& old, const settings& updated) {
  // The old keys go first, since a combination kept in both sets would otherwise be refused as
  // already registered.
  for (const auto& entry : shortcutActions(old)) shell_.unregisterShortcut(entry.first);
  auto actions = shortcutActions(updated);
  for (auto& [key, action] : actions) {
    if (shell_.registerShortcut(key, action)) continue;
    // Never left without shortcuts: release the new ones and take the old ones back.
    const std::string refused = key;
    // Covers keys never reached as well; unregistering what is not registered does nothing. The
    // restore below reads config_, so callers must not change config_ before the swap has
    // succeeded.
    for (const auto& entry : actions) shell_.unregisterShortcut(entry.first);
    shortcutWarning_ = registerInForce();
    return fail("无法注册 " + refused + "，请检查格式或是否被占用");
  }
  return {};
}

void settingsControl::apply() {
  shell_.checkUiThread("settingsControl::apply");
  // Ends a running recording first, so that the shortcuts of config_ are registered again before
  // any swap.
  cancelRecording();
  settings next = edit_.draft;
  next.Directory = trimmed(next.Directory);
  for (std::int64_t which : shortcutTargets) draftKey(next, which) = trimmed(draftKey(next, which));

  if (next.Directory.empty() || !isAbsolutePath(next.Directory)) return setNote({"请选择有效的绝对目录"});
  if (!usableShortcuts(next)) return setNote({"请使用不同的快捷键，例如 Ctrl+Alt+R"});
  if (configPath_.empty()) return setNote({"找不到设置文件目录"});
  // Compares spellings, not combinations, so a key merely written differently also goes through
  // the swap.
  const bool keysChanged = next.ScreenshotKey != config_.ScreenshotKey || next.ScrollcapKey != config_.ScrollcapKey ||
                           next.VideoKey != config_.VideoKey || next.PinKey != config_.PinKey;
  if (keysChanged) {
    if (auto swapped = swapShortcuts(config_, next); !swapped) return setNote({swapped.error().text()});
  }
  // Saving comes after the swap, so a combination the system refuses never reaches the file. If
  // the save fails, config_ still holds the old settings and the swap can be run backwards.
  if (auto saved = saveSettings(configPath_, next); !saved) {
    if (keysChanged) (void)swapShortcuts(next, config_);  // the old shortcuts come back
    return setNote({"无法保存设置：" + saved.error().text()});
  }
  config_ = next;
  edit_.draft = next;
  // A completed swap means every new key was registered. With unchanged keys nothing was
  // registered again, so an earlier warning still holds.
  if (keysChanged) shortcutWarning_.clear();
  setNote({"设置已保存", true});
}

void settingsControl::beginRecording(std::int64_t which) {
  shell_.checkUiThread("settingsControl::beginRecording");
  // Moving from one recorder straight to another finds the shortcuts already released.
  if (recording_ == 0) {
    // A combination in use must reach the recorder rather than start its action.
    for (const auto& entry : shortcutActions(config_)) shell_.unregisterShortcut(entry.first);
  }
  note_ = {};
  recording_ = which;
  changed();
}

void settingsControl::cancelRecording() {
  if (recording_ == 0) return;
  shell_.checkUiThread("settingsControl::cancelRecording");
  // Cleared before the callback, so a nested call, such as one from a lost focus, returns at once.
  recording_ = 0;
  shortcutWarning_ = registerInForce();
  changed();
}

bool settingsControl::record(const shortcutKeyEvent& event) {
  if (recording_ == 0 || !event.keyPress) return false;
  if (event.repeat) return true;
  // Shift is left out of the test, so Shift+Tab also leaves the recorder, while Ctrl+Tab goes on
  // to be recorded.
  if (event.key == keyTabCode && !(event.modifiers & (modCtrl | modAlt | modWin))) {
    cancelRecording();
    return false;  // the Tab still moves the focus
  }
  if (event.key == keyEscapeCode && event.modifiers == 0) {
    cancelRecording();
    return true;
  }
  if (modifierKey(event.key)) return true;  // a modifier alone: keep waiting
  const std::string name = shortcutName(event.modifiers, event.key);
  if (name.empty()) {
    setNote({"请按 Ctrl、Alt、Shift 或 Win，再按一个字母、数字或功能键"});
    return true;
  }
  // Checked against the draft, not config_, because the draft is what will be saved. The target's
  // own key is exempt, so the same combination can be recorded again.
  for (std::int64_t other : shortcutTargets) {
    if (other != recording_ && sameShortcut(name, draftKey(edit_.draft, other))) {
      setNote({"这个组合键已用于另一项操作，请换一个"});
      return true;
    }
  }
  // Must precede cancelRecording, which sets recording_ to 0; draftKey would then pick PinKey. The
  // new combination takes effect only once apply succeeds.
  draftKey(edit_.draft, recording_) = name;
  note_ = {};
  cancelRecording();
  changed();
  return true;
}

}  // namespace scrollcap::app
