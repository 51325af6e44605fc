/*
 * These tests follow the global shortcuts from the settings file to the actions they start, using
 * a fake shell that records which combinations are registered and can pretend that others are held
 * elsewhere. `ready()` loads the settings and registers their shortcuts; `applySettings()` checks
 * the draft, swaps registrations and writes the file, or leaves everything as it was. Recording a
 * new combination takes the registrations away for as long as it lasts and changes only the draft.
 * Throughout, `config()` is what is in force and `edit().draft` is what the user is editing, and
 * most checks turn on keeping the two apart.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../core/temp_dir.h"
#include "app/app_state.h"
#include "core/fs/path.h"
#include "core/fs/read_file.h"
#include "core/shortcuts/shortcut.h"
#include "fake_capture.h"
#include "fake_shell.h"

namespace scrollcap::app {
namespace {

using testing::FakeCapture;
using testing::FakeShell;

class ShortcutsTest : public scrollcap::testing::TempDirTest {
 protected:
  // The config directory is set before `ready()`, which loads the settings from it. The draft is
  // then copied from the loaded settings, as the editing tests expect to start from an unchanged
  // draft.
  void SetUp() override {
    TempDirTest::SetUp();
    shell.configDir = path("config");
    app.overlayDelay = std::chrono::milliseconds(0);
    app.ready();
    app.edit().draft = app.settingsState().config();
  }
  std::string settingsFile() {
    auto text = readFile(app.settingsState().configPath(), 1 << 20);
    return text && *text ? **text : std::string();
  }

  FakeShell shell;
  FakeCapture screen;
  appState app{shell, screen};
};

TEST_F(ShortcutsTest, StartupRegistersTheFourShortcutsAndTheyStartTheirActions) {
  // The expected names stand in alphabetical order here and in the tables below, not in the order
  // of the actions.
  EXPECT_EQ(shell.registered(), (std::vector<std::string>{"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+R", "Ctrl+Alt+S"}));
  EXPECT_EQ(app.settingsState().shortcutWarning(), "");
  // The pin's: the clipboard's picture, read off the UI thread; none there is said.
  ASSERT_TRUE(shell.pressShortcut("ctrl+alt+p"));
  // The key press only queues the reading of the clipboard; without running the tasks there would
  // be neither a notification nor a pin to check.
  shell.runTasks();
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.notifications[0].title, "剪贴板中没有图片");
  EXPECT_TRUE(shell.pins.empty());
  shell.clipboard = RgbaImage(Rect{0, 0, 30, 20});
  ASSERT_TRUE(shell.pressShortcut("Ctrl+Alt+P"));
  shell.runTasks();
  ASSERT_EQ(shell.pins.size(), 1u);
  EXPECT_EQ(shell.pins[0].picture.image.width(), 30);
  EXPECT_TRUE(shell.pins[0].picture.place.empty()) << "a clipboard picture has no place: it shows at the pointer";
  EXPECT_FALSE(app.captureState().busy()) << "pinning is no capture";

  // The tasks are left unrun on purpose of the check: the capture is still under way, so `busy()`
  // and `mode()` can be read. The lower-case spelling reaches the same registration.
  ASSERT_TRUE(shell.pressShortcut("ctrl+alt+l"));
  EXPECT_TRUE(app.captureState().busy());
  EXPECT_EQ(app.captureState().mode(), stillCapture);
}

TEST_F(ShortcutsTest, StartupWarningListsWhatFailed) {
  // Start-up is more lenient than the settings window: clashing keys are resolved instead of
  // refused. Screenshot and scrollcap on one combination leave it to the scrollcap, while a
  // recording or pin key that repeats an earlier one is dropped without a warning. The warning
  // lists only keys that failed to register, in the order of the actions, such as S, R, P.
  struct Case {
    const char* label;
    std::string screenshot, scrollcap, video;
    std::set<std::string> held;
    std::vector<std::string> registered;
    const char* warning;
    captureMode boundMode;  // what the screenshot string starts
    // Last in the struct and with a default, so that the cases not about the pin can leave it out.
    std::string pin = "Ctrl+Alt+P";
  };
  // clang-format off
  const Case cases[] = {
      {"the same string twice binds the scrollcap action", "Ctrl+Alt+L", "Ctrl+Alt+L", "Ctrl+Alt+R", {},
       {"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+R"}, "", longCapture},
      {"strings differing in case name one combination: bound once, to the scrollcap", "Ctrl+Alt+L", "ctrl+alt+l",
       "Ctrl+Alt+R", {}, {"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+R"}, "", longCapture},
      {"a recording key naming the scrollcap combination in another order is dropped on loading", "Ctrl+Alt+R",
       "Ctrl+Alt+S", "Alt+Ctrl+S", {}, {"Ctrl+Alt+P", "Ctrl+Alt+R", "Ctrl+Alt+S"}, "", stillCapture},
      {"held by other programs", "Ctrl+Alt+L", "Ctrl+Alt+S", "Ctrl+Alt+R", {"Ctrl+Alt+S", "Ctrl+Alt+R", "Ctrl+Alt+P"},
       {"Ctrl+Alt+L"}, "快捷键不可用：Ctrl+Alt+S、Ctrl+Alt+R、Ctrl+Alt+P。请在设置中修改。", stillCapture},
      {"no recording shortcut", "Ctrl+Alt+L", "Ctrl+Alt+S", "", {}, {"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+S"}, "",
       stillCapture},
      {"a string that does not parse", "Ctrl+Alt+L", "Ctrl+Alt+", "Ctrl+Alt+R", {},
       {"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+R"}, "快捷键不可用：Ctrl+Alt+。请在设置中修改。", stillCapture},
      {"no pin shortcut", "Ctrl+Alt+L", "Ctrl+Alt+S", "Ctrl+Alt+R", {}, {"Ctrl+Alt+L", "Ctrl+Alt+R", "Ctrl+Alt+S"}, "",
       stillCapture, ""},
      {"a pin key naming the recording combination is dropped on loading", "Ctrl+Alt+L", "Ctrl+Alt+S", "Ctrl+Alt+R",
       {}, {"Ctrl+Alt+L", "Ctrl+Alt+R", "Ctrl+Alt+S"}, "", stillCapture, "alt+ctrl+r"},
      {"a pin key of its own choosing, held elsewhere", "Ctrl+Alt+L", "Ctrl+Alt+S", "Ctrl+Alt+R", {"Super+Shift+T"},
       {"Ctrl+Alt+L", "Ctrl+Alt+R", "Ctrl+Alt+S"}, "快捷键不可用：Win+Shift+T。请在设置中修改。", stillCapture,
       "Win+Shift+T"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell s;
    // Held keys are matched by combination, not by spelling: `Super+Shift+T` held here blocks
    // `Win+Shift+T` from the file, and the warning uses the spelling in the settings.
    s.heldElsewhere = c.held;
    s.configDir = path(std::string("start-") + c.label);
    settings file = defaultSettings(s.downloads);
    file.ScreenshotKey = c.screenshot;
    file.ScrollcapKey = c.scrollcap;
    file.VideoKey = c.video;
    file.PinKey = c.pin;
    // The file is written directly, before the app starts, because `applySettings()` would refuse
    // the clashing keys some cases need. The path has to be the one the app reads, or it would
    // start with other settings than the case describes.
    ASSERT_TRUE(saveSettings(utf8Path(fsPath(s.configDir) / "ScrollcapTool" / "settings.json"), file));
    FakeCapture fake;
    appState a(s, fake);
    a.ready();
    // Failed shortcuts are reported in the settings' warning alone; the tray status stays at
    // ready.
    EXPECT_EQ(a.trayState().status(), "就绪");
    EXPECT_EQ(a.settingsState().shortcutWarning(), c.warning);
    EXPECT_EQ(s.registered(), c.registered);
    // When two actions share a combination, this shows which one won: with `Ctrl+Alt+L` and
    // `ctrl+alt+l`, the press starts `longCapture`.
    ASSERT_TRUE(s.pressShortcut(c.screenshot));
    EXPECT_EQ(a.captureState().mode(), c.boundMode);
  }
}

TEST_F(ShortcutsTest, ApplySettingsTable) {
  // Each case edits a fresh draft and applies it. Clashes are judged by combination, so
  // `Alt+Ctrl+Q` and `Ctrl+Alt+Q` count as equal, as do `Control+Alt+L` and `Ctrl+Alt+L`. The
  // recording and pin keys may be blank, which turns the shortcut off.
  struct Case {
    const char* label;
    std::function<void(settings&)> edit;
    std::set<std::string> held;
    bool configPathMissing = false;
    bool fileUnwritable = false;
    std::string status;
    bool saved;
    std::vector<std::string> registered;  // afterwards
  };
  const std::vector<std::string> defaults{"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+R", "Ctrl+Alt+S"};
  // clang-format off
  const Case cases[] = {
      {"nothing changed", [](settings&) {}, {}, false, false, "设置已保存", true, defaults},
      {"an empty directory", [](settings& s) { s.Directory = "  "; }, {}, false, false, "请选择有效的绝对目录", false,
       defaults},
      {"a relative directory", [](settings& s) { s.Directory = "shots"; }, {}, false, false, "请选择有效的绝对目录",
       false, defaults},
      {"a shortcut without a modifier", [](settings& s) { s.ScreenshotKey = "F5"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"a video shortcut without a modifier", [](settings& s) { s.VideoKey = "R"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"two equal in another case", [](settings& s) { s.VideoKey = "ctrl+alt+s"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"screenshot equal to scrollcap", [](settings& s) { s.ScrollcapKey = "Ctrl+Alt+L"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"one combination with the modifiers in another order",
       [](settings& s) { s.ScreenshotKey = "Ctrl+Alt+Q"; s.ScrollcapKey = "Alt+Ctrl+Q"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"one combination under another modifier name",
       [](settings& s) { s.VideoKey = "Control+Alt+L"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"no settings file path", [](settings&) {}, {}, true, false, "找不到设置文件目录", false, defaults},
      {"a new shortcut held elsewhere: the old ones come back", [](settings& s) { s.ScreenshotKey = "Ctrl+Alt+Q"; },
       {"Ctrl+Alt+Q"}, false, false, "无法注册 Ctrl+Alt+Q，请检查格式或是否被占用", false, defaults},
      {"a new shortcut that does not parse", [](settings& s) { s.ScrollcapKey = "Ctrl+Alt+Hyper"; }, {}, false, false,
       "无法注册 Ctrl+Alt+Hyper，请检查格式或是否被占用", false, defaults},
      {"the file cannot be written: the old ones come back", [](settings& s) { s.ScreenshotKey = "Ctrl+Alt+Q"; }, {},
       false, true, "无法保存设置：", false, defaults},
      {"new shortcuts, trimmed", [](settings& s) { s.ScreenshotKey = "  Ctrl+Shift+1 "; }, {}, false, false,
       "设置已保存", true, {"Ctrl+Alt+P", "Ctrl+Alt+R", "Ctrl+Alt+S", "Ctrl+Shift+1"}},
      {"the recording shortcut cleared", [](settings& s) { s.VideoKey = ""; }, {}, false, false, "设置已保存", true,
       {"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+S"}},
      {"the pin shortcut cleared", [](settings& s) { s.PinKey = " "; }, {}, false, false, "设置已保存", true,
       {"Ctrl+Alt+L", "Ctrl+Alt+R", "Ctrl+Alt+S"}},
      {"a new pin shortcut", [](settings& s) { s.PinKey = "Ctrl+Shift+F1"; }, {}, false, false, "设置已保存", true,
       {"Ctrl+Alt+L", "Ctrl+Alt+R", "Ctrl+Alt+S", "Ctrl+Shift+F1"}},
      {"a pin shortcut without a modifier", [](settings& s) { s.PinKey = "P"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"the pin shortcut equal to the screenshot's", [](settings& s) { s.PinKey = "Alt+Ctrl+L"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"the recording shortcut equal to the pin's", [](settings& s) { s.VideoKey = "ctrl+alt+p"; }, {}, false, false,
       "请使用不同的快捷键，例如 Ctrl+Alt+R", false, defaults},
      {"a new pin shortcut held elsewhere: the old ones come back", [](settings& s) { s.PinKey = "Ctrl+Alt+Q"; },
       {"Ctrl+Alt+Q"}, false, false, "无法注册 Ctrl+Alt+Q，请检查格式或是否被占用", false, defaults},
      {"the pin shortcut changed while the file cannot be written: the old ones come back",
       [](settings& s) { s.PinKey = "Ctrl+Alt+Q"; }, {}, false, true, "无法保存设置：", false, defaults},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell s;
    // Left unset, the config directory gives the app no settings path, and saving must fail with
    // its own message.
    if (!c.configPathMissing) s.configDir = path(std::string("cfg-") + c.label);
    s.downloads = path("pictures");
    FakeCapture fake;
    appState a(s, fake);
    a.ready();
    const settings before = a.settingsState().config();
    a.edit().draft = a.settingsState().config();
    c.edit(a.edit().draft);
    // Taken after the edit, so that a refused save can be shown to leave the user's text as typed,
    // down to the two blanks in the directory case.
    const settings draftBefore = a.edit().draft;
    // Set only after `ready()`, so that start-up registers all four defaults and the failure falls
    // on the new key alone.
    s.heldElsewhere = c.held;
    if (c.fileUnwritable) {
      // A directory where the settings file should be: it cannot be replaced.
      std::filesystem::create_directories(fsPath(a.settingsState().configPath()));
    }
    a.applySettings();
    // Only the beginning is compared: the expected text for a failed write ends at the colon, and
    // the cause that follows it is not fixed by the test.
    EXPECT_TRUE(a.settingsState().note().text.starts_with(c.status)) << a.settingsState().note().text;
    EXPECT_EQ(a.settingsState().note().saved, c.saved);
    // Checked for refused saves as well. If `Ctrl+Alt+Q` cannot be registered, or the file cannot
    // be written after the change, the four old shortcuts must be working again.
    EXPECT_EQ(s.registered(), c.registered);
    if (c.saved) {
      // Equality in this direction also means that trimming reaches the draft: `"  Ctrl+Shift+1 "`
      // becomes `Ctrl+Shift+1` in both places. The `front()` below needs a screenshot key that is
      // not empty, which holds for the saved cases.
      EXPECT_EQ(a.settingsState().config(), a.edit().draft);
      EXPECT_NE(a.settingsState().config().ScreenshotKey.front(), ' ');
      auto file = readFile(a.settingsState().configPath(), 1 << 20);
      ASSERT_TRUE(file && *file);
      EXPECT_EQ(**file, settingsText(a.settingsState().config()));
    } else {
      EXPECT_EQ(a.settingsState().config(), before);
      EXPECT_EQ(a.edit().draft, draftBefore);
    }
  }
}

TEST_F(ShortcutsTest, UnchangedKeysDoNotTouchTheRegistrationsAndCaseChangesDo) {
  // These locals hide the fixture's members of the same names. A separate app is needed because
  // the fixture's has already started with no key held elsewhere.
  FakeShell shell;
  shell.configDir = path("held");
  shell.heldElsewhere = {"Ctrl+Alt+S"};
  FakeCapture screen;
  appState app(shell, screen);
  app.ready();
  ASSERT_EQ(app.settingsState().shortcutWarning(), "快捷键不可用：Ctrl+Alt+S。请在设置中修改。");
  shell.heldElsewhere.clear();  // the other program lets it go
  app.edit().draft = app.settingsState().config();
  // Forgets the calls made at start-up, so that what follows counts only those caused by
  // `applySettings()`.
  shell.registerCalls.clear();
  shell.unregisterCalls.clear();
  // A change that concerns no shortcut. Although `Ctrl+Alt+S` is free by now, saving does not try
  // it again, so the warning still describes the registrations correctly.
  app.edit().draft.Scroll = manualDown;
  app.applySettings();
  EXPECT_EQ(app.settingsState().note().text, "设置已保存");
  EXPECT_TRUE(app.settingsState().note().saved);
  EXPECT_TRUE(shell.registerCalls.empty() && shell.unregisterCalls.empty());
  EXPECT_EQ(app.settingsState().shortcutWarning(), "快捷键不可用：Ctrl+Alt+S。请在设置中修改。")
      << "the start-up warning stays";

  // The same combination in another case is still a changed string, which is enough to register
  // the keys again. That gives `Ctrl+Alt+S` its second chance, and the warning disappears.
  app.edit().draft.ScreenshotKey = "ctrl+alt+l";
  app.applySettings();
  EXPECT_EQ(app.settingsState().note().text, "设置已保存");
  EXPECT_TRUE(app.settingsState().note().saved);
  EXPECT_FALSE(shell.registerCalls.empty());
  EXPECT_EQ(app.settingsState().config().ScreenshotKey, "ctrl+alt+l");
  EXPECT_EQ(app.settingsState().shortcutWarning(), "");
  EXPECT_TRUE(shell.pressShortcut("Ctrl+Alt+L"));
}

TEST_F(ShortcutsTest, RecorderEvents) {
  // An event holds whether it is a press, the key code, the modifiers and whether it is a repeat.
  // `consumed` is the answer to whether the key was used up: plain Tab and Shift+Tab end the
  // recording but are passed on, so that they can still move the focus. A rejected key keeps the
  // recording going and leaves the draft alone.
  struct Case {
    const char* label;
    std::int64_t which;
    shortcutKeyEvent event;
    bool consumed;
    bool stillRecording;
    std::string status;
    std::string recorded;  // the draft of the target afterwards
  };
  // clang-format off
  const Case cases[] = {
      {"a usable combination", recordScrollcapShortcut, {true, 0x74, modCtrl | modAlt, false}, true, false, "",
       "Ctrl+Alt+F5"},
      {"a repeat is ignored", recordScrollcapShortcut, {true, 'K', modCtrl, true}, true, true, "", "Ctrl+Alt+S"},
      {"not a key press", recordScrollcapShortcut, {false, 'K', modCtrl, false}, false, true, "", "Ctrl+Alt+S"},
      {"Tab cancels and moves on", recordScrollcapShortcut, {true, 0x09, 0, false}, false, false, "", "Ctrl+Alt+S"},
      {"Shift+Tab cancels and moves back", recordScrollcapShortcut, {true, 0x09, modShift, false}, false, false, "",
       "Ctrl+Alt+S"},
      {"Ctrl+Tab is recorded", recordScrollcapShortcut, {true, 0x09, modCtrl, false}, true, false, "", "Ctrl+Tab"},
      {"Escape alone cancels", recordScrollcapShortcut, {true, 0x1B, 0, false}, true, false, "", "Ctrl+Alt+S"},
      {"Shift+Escape is recorded", recordScrollcapShortcut, {true, 0x1B, modShift, false}, true, false, "",
       "Shift+Escape"},
      {"a modifier alone waits", recordScrollcapShortcut, {true, 0x11, modCtrl | modAlt, false}, true, true, "",
       "Ctrl+Alt+S"},
      {"no key reported waits", recordScrollcapShortcut, {true, 0, modCtrl, false}, true, true, "", "Ctrl+Alt+S"},
      {"the comma asks for another key", recordScrollcapShortcut, {true, 0xBC, modCtrl | modAlt, false}, true, true,
       "请按 Ctrl、Alt、Shift 或 Win，再按一个字母、数字或功能键", "Ctrl+Alt+S"},
      {"a letter without a modifier", recordScrollcapShortcut, {true, 'K', 0, false}, true, true,
       "请按 Ctrl、Alt、Shift 或 Win，再按一个字母、数字或功能键", "Ctrl+Alt+S"},
      {"the keypad's 5", recordVideoShortcut, {true, 0x65, modCtrl | modAlt, false}, true, false, "", "Ctrl+Alt+5"},
      {"used by the screenshot", recordScrollcapShortcut, {true, 'L', modCtrl | modAlt, false}, true, true,
       "这个组合键已用于另一项操作，请换一个", "Ctrl+Alt+S"},
      {"used by the recording", recordScreenshotShortcut, {true, 'R', modCtrl | modAlt, false}, true, true,
       "这个组合键已用于另一项操作，请换一个", "Ctrl+Alt+L"},
      {"its own combination again", recordScrollcapShortcut, {true, 'S', modCtrl | modAlt, false}, true, false, "",
       "Ctrl+Alt+S"},
      {"the pin's", recordPinShortcut, {true, 'T', modWin | modShift, false}, true, false, "", "Shift+Win+T"},
      {"used by the pin", recordVideoShortcut, {true, 'P', modCtrl | modAlt, false}, true, true,
       "这个组合键已用于另一项操作，请换一个", "Ctrl+Alt+R"},
      {"the pin's, used by the scrollcap", recordPinShortcut, {true, 'S', modCtrl | modAlt, false}, true, true,
       "这个组合键已用于另一项操作，请换一个", "Ctrl+Alt+P"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Undoes what the case before recorded; otherwise a draft already holding `Ctrl+Alt+F5`, for
    // example, would change which combinations count as used.
    app.edit().draft = app.settingsState().config();
    app.beginShortcutRecording(c.which);
    EXPECT_TRUE(shell.registered().empty()) << "recording frees the combinations";
    EXPECT_EQ(app.recordShortcut(c.event), c.consumed);
    // A value of 0 means that nothing is being recorded; otherwise it is the target passed to
    // `beginShortcutRecording()`.
    EXPECT_EQ(app.settingsState().recording() != 0, c.stillRecording);
    EXPECT_EQ(app.settingsState().note().text, c.status);
    const std::string& draftKey = c.which == recordScreenshotShortcut  ? app.edit().draft.ScreenshotKey
                                  : c.which == recordScrollcapShortcut ? app.edit().draft.ScrollcapKey
                                  : c.which == recordVideoShortcut     ? app.edit().draft.VideoKey
                                                                       : app.edit().draft.PinKey;
    EXPECT_EQ(draftKey, c.recorded);
    if (!c.stillRecording) {
      // What comes back are the keys of the saved settings, not of the draft: after `Ctrl+Alt+F5`
      // was recorded, `Ctrl+Alt+S` is registered until the draft is applied.
      EXPECT_EQ(shell.registered(), (std::vector<std::string>{"Ctrl+Alt+L", "Ctrl+Alt+P", "Ctrl+Alt+R", "Ctrl+Alt+S"}))
          << "idle again: the shortcuts of the settings are back";
    }
    // Ends the cases that are still waiting for a key, so that the next one begins from idle.
    app.cancelShortcutRecording();
    EXPECT_EQ(app.settingsState().config().ScrollcapKey, "Ctrl+Alt+S") << "recording changes only the draft";
  }
}

TEST_F(ShortcutsTest, RecorderRefusesACombinationAnotherActionSpellsDifferently) {
  app.edit().draft = app.settingsState().config();
  // This combination exists only in the draft, the saved key being `Ctrl+Alt+L`. The refusal
  // therefore shows that the recorder compares with the draft, and by combination: pressing Q with
  // both modifiers matches in spite of the order of the names.
  app.edit().draft.ScreenshotKey = "Alt+Ctrl+Q";
  app.beginShortcutRecording(recordScrollcapShortcut);
  EXPECT_TRUE(app.recordShortcut({true, 'Q', modCtrl | modAlt, false}));
  EXPECT_EQ(app.settingsState().note().text, "这个组合键已用于另一项操作，请换一个");
  EXPECT_EQ(app.edit().draft.ScrollcapKey, "Ctrl+Alt+S");
  app.cancelShortcutRecording();
}

TEST_F(ShortcutsTest, WhileRecordingTheCombinationsReachTheRecorderNotTheirActions) {
  app.beginShortcutRecording(recordScrollcapShortcut);
  // False because nothing is registered during recording, so the press starts no action and is
  // free to reach the recorder.
  EXPECT_FALSE(shell.pressShortcut("Ctrl+Alt+L"));
  app.capture(stillCapture);  // a tray entry meanwhile
  // Freed registrations do not stop the tray entry, so `capture()` itself has to refuse while a
  // shortcut is being recorded.
  EXPECT_FALSE(app.captureState().busy());
  // Moving to another field keeps recording and does not register anything.
  app.beginShortcutRecording(recordVideoShortcut);
  EXPECT_TRUE(shell.registered().empty());
  EXPECT_EQ(app.settingsState().recording(), recordVideoShortcut);
  // Hiding the settings window ends it.
  shell.window(1).visible = true;
  shell.window(1).hide();
  EXPECT_EQ(app.settingsState().recording(), 0);
  // Closing the window must not leave the user without shortcuts: all four are back though no key
  // was chosen and nothing was cancelled explicitly.
  EXPECT_EQ(shell.registered().size(), 4u);
}

}  // namespace
}  // namespace scrollcap::app
