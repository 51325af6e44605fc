/*
 * Drives appState the way the shell would (ready, a second start, tray clicks, window closes,
 * quit) and checks what reaches the fake windows, tray, pins and notices. The fixture's shell,
 * screen and app serve one test. Rows of a table make their own shell and app, so windows, tray
 * and settings do not carry over from row to row. Captures and clipboard pins are queued as tasks
 * that run at runTasks(), which lets a test look at the state between a trigger and its work.
 * duringPhase() stops at a chosen point inside a run and performs the check there.
 */
#include "app/app_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../core/temp_dir.h"
#include "core/fs/path.h"
#include "app_fixture.h"
#include "fake_capture.h"
#include "fake_shell.h"

namespace scrollcap::app {
namespace {

using testing::FakeShell;
using testing::FakeWindow;

class AppStateTest : public scrollcap::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A rectangle with a real size: with a zero height the panel would be anchored at the cursor
    // instead, as the placement table shows.
    shell.trayRect = {1800, 1050, 24, 24};
  }
  // ready() as the shell would call it, returning the state for inspection.
  appState& start(std::vector<std::string> args = {}) {
    // Set before ready(), which acts on the arguments: with --capture the run is already busy when
    // start() returns.
    app.args = std::move(args);
    app.subscribe();
    app.ready();
    return app;
  }
  // The index is the order in which ready() makes the windows, panel first; both helpers need
  // ready() to have run.
  FakeWindow& panel() { return shell.window(0); }
  FakeWindow& settingsWindow() { return shell.window(1); }
  // A configuration directory of its own holding `fileText` as the settings file.
  std::string makeConfigDir(const std::string& fileText) {
    // The counter gives each call a fresh directory, config-0, then config-1, so one row's file is
    // not read by the next.
    const std::string dir = path("config-" + std::to_string(configDirs++));
    std::filesystem::create_directories(fsPath(dir) / "ScrollcapTool");
    // The same subfolder and file name that configPath() is expected to report.
    put(utf8Path(fsPath(dir) / "ScrollcapTool" / "settings.json"), fileText);
    return dir;
  }

  // Declared before app, which is built from both; members are destroyed in reverse order, so app
  // goes first.
  FakeShell shell;
  testing::FakeCapture screen;
  appState app{shell, screen};
  int configDirs = 0;
};

TEST_F(AppStateTest, ReadyBuildsHiddenWindowsTrayAndDefaults) {
  start();
  ASSERT_EQ(shell.windows.size(), 2u);
  const WindowOptions& p = panel().options;
  EXPECT_EQ(p.title, "Scrollcap");
  EXPECT_EQ(std::pair(p.width, p.height), std::pair(368, 326));
  EXPECT_TRUE(p.hidden && p.frameless && !p.resizable && p.alwaysOnTop && p.skipTaskbar);
  const WindowOptions& s = settingsWindow().options;
  EXPECT_EQ(s.title, "Scrollcap · 设置");
  EXPECT_EQ(std::pair(s.width, s.height), std::pair(800, 610));
  EXPECT_EQ(std::pair(s.minWidth, s.minHeight), std::pair(710, 510));
  EXPECT_TRUE(s.hidden && !s.frameless && s.resizable && !s.alwaysOnTop && !s.skipTaskbar);
  EXPECT_FALSE(panel().visible);
  EXPECT_FALSE(settingsWindow().visible);

  EXPECT_EQ(settingsWindow().icon, app.trayState().idleIcon());
  ASSERT_TRUE(shell.tray);
  EXPECT_EQ(shell.trayId, "scrollcap");
  EXPECT_EQ(shell.tray->tooltip, "Scrollcap");
  EXPECT_EQ(shell.tray->image, app.trayState().idleIcon());
  // No menu stays attached to the icon; it is built at each right click and detached again.
  EXPECT_FALSE(shell.tray->menu.has_value());
  // The two pictures must differ, or a running recording would look idle in the tray.
  EXPECT_NE(app.trayState().idleIcon(), app.trayState().recordingIcon());

  EXPECT_EQ(app.trayState().status(), "就绪");
  EXPECT_EQ(app.settingsState().config(), defaultSettings("/home/u/Downloads"));
  EXPECT_EQ(app.settingsState().downloads(), "/home/u/Downloads");
  EXPECT_TRUE(app.settingsState().configPath().empty());  // no configuration directory: no file, no message
}

// A file cut off in mid value and an option of the wrong kind end alike: the defaults are in
// force, hence 15 frames a second, and the status says so. Neither stops the start.
TEST_F(AppStateTest, SettingsFileIsReadFromTheConfigurationDirectory) {
  struct Case {
    const char* label;
    std::string file;
    std::int64_t fps;
    const char* status;
  };
  // clang-format off
  const Case cases[] = {
      {"valid file", R"({"videoFPS": 30})", 30, "就绪"},
      {"broken file", R"({"videoFPS": )", 15, "无法读取设置，已使用默认值"},
      {"invalid option", R"({"output": 7})", 15, "无法读取设置，已使用默认值"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell sh;
    // Must be set before ready(), which reads the file.
    sh.configDir = makeConfigDir(c.file);
    appState a(sh, screen);
    a.ready();
    EXPECT_EQ(a.settingsState().configPath(), utf8Path(fsPath(sh.configDir) / "ScrollcapTool" / "settings.json"));
    EXPECT_EQ(a.settingsState().config().VideoFPS, c.fps);
    EXPECT_EQ(a.trayState().status(), c.status);
  }
}

TEST_F(AppStateTest, WithoutTrayTheSettingsWindowIsTheWayIn) {
  // Set before start(), since ready() is what tries to make the icon.
  shell.trayFails = true;
  start();
  EXPECT_FALSE(app.trayState().hasTray());
  EXPECT_EQ(app.trayState().status(), "无法创建托盘图标，请使用设置窗口");
  EXPECT_TRUE(settingsWindow().visible);
  // Closing it quits instead of hiding it.
  EXPECT_FALSE(settingsWindow().userCloses());
  // The close itself was refused (false) and turned into a quit request. The fake only counts the
  // request, so the window is still visible afterwards.
  EXPECT_EQ(shell.quitRequests, 1);
  EXPECT_TRUE(settingsWindow().visible);
}

TEST_F(AppStateTest, CloseHidesWindowsWhileTrayExistsAndAllowsItWhenQuitting) {
  start();
  app.showSettings();
  // userCloses() tells whether the close goes through; false here means the application hid the
  // window instead.
  EXPECT_FALSE(settingsWindow().userCloses());
  EXPECT_FALSE(settingsWindow().visible);
  app.showPanel();
  EXPECT_FALSE(panel().userCloses());
  EXPECT_FALSE(panel().visible);
  EXPECT_EQ(shell.quitRequests, 0);

  // fireQuit() tells whether the quit was let through. No run is active, so it is, and the tray
  // icon is removed with it.
  ASSERT_TRUE(shell.fireQuit());
  EXPECT_TRUE(shell.tray->destroyed);
  EXPECT_TRUE(settingsWindow().userCloses()) << "once quitting, a close is a close";
}

TEST_F(AppStateTest, LaunchActionTable) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    // Counts only for an empty argument list: true then shows the settings window. Unknown
    // arguments are not an empty list, so the last row shows nothing although the flag is true.
    bool defaultSettings;
    bool settingsShown;
    bool captureStarted;
    bool pinned = false;
  };
  // clang-format off
  const Case cases[] = {
      {"second start without arguments", {}, true, true, false},
      {"--pin", {"--pin"}, true, false, false, true},
      {"--pin on a first start", {"--pin"}, false, false, false, true},
      {"--pin after --capture", {"--capture", "--pin"}, true, false, true},
      {"first start without arguments", {}, false, false, false},
      {"--capture", {"--capture"}, true, false, true},
      {"--settings", {"--settings"}, true, true, false},
      {"first match wins", {"--settings", "--capture"}, true, true, false},
      {"first match wins, other order", {"x", "--capture", "--settings"}, true, false, true},
      {"only unknown arguments", {"--Capture", "-capture", "--capture=1", "settings"}, true, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell sh;
    appState a(sh, screen);
    // Called without arguments, so ready() itself starts nothing and the launchAction() call below
    // is the only cause of what is checked.
    a.ready();
    sh.clipboard = RgbaImage(Rect{0, 0, 8, 8});
    a.launchAction(c.args, c.defaultSettings);
    // Pinning finishes in a task, so the tasks have to run before pins are counted. A started
    // capture is left waiting instead; running it would end it and busy() would be false.
    if (!c.captureStarted) sh.runTasks();
    EXPECT_EQ(sh.window(1).visible, c.settingsShown);
    EXPECT_EQ(a.captureState().busy(), c.captureStarted);
    EXPECT_EQ(sh.captureRuns(), c.captureStarted ? 1u : 0u);
    EXPECT_EQ(sh.pins.size(), c.pinned ? 1u : 0u);
  }
}

TEST_F(AppStateTest, CaptureArgumentOnFirstStartActsAfterTheTrayIsSetUp) {
  bool trayReady = false;
  // Called from inside runTasks(), at the moment the overlay opens.
  screen.duringOverlay = [&] { trayReady = shell.tray != nullptr; };
  start({"--capture"});
  // The run counts as busy and selecting from the trigger on, before its task has done anything.
  EXPECT_TRUE(app.captureState().busy() && app.captureState().selecting());
  shell.runTasks();
  EXPECT_TRUE(trayReady);
  EXPECT_EQ(screen.overlays.size(), 1u);
}

TEST_F(AppStateTest, SecondInstanceIsIgnoredBeforeReadyAndWhileSelecting) {
  app.secondInstance({"--settings"});  // before ready: no windows yet, nothing happens
  EXPECT_TRUE(shell.windows.empty());
  start();
  // A second start is ignored while the overlay is open too. duringPhase() returns after the run
  // has ended, so the same call below is an ordinary second start and shows the settings.
  testing::duringPhase(app, shell, screen, stillCapture, testing::runPhase::overlay, [&] {
    app.secondInstance({});
    EXPECT_FALSE(settingsWindow().visible);
  });
  app.secondInstance({});
  EXPECT_TRUE(settingsWindow().visible);
}

TEST_F(AppStateTest, MainHandsOverOrRunsTheLoop) {
  {
    FakeShell sh;
    // With another instance running, main() returns 0 without entering the loop or making a
    // window.
    sh.otherInstanceRunning = true;
    EXPECT_EQ(main(sh, screen, {"--settings"}), 0);
    EXPECT_EQ(sh.name, "Scrollcap");
    EXPECT_EQ(sh.runs, 0);
    EXPECT_TRUE(sh.windows.empty());
  }
  {
    FakeShell sh;
    sh.runFails = true;
    EXPECT_EQ(main(sh, screen, {}), 1);
  }
  {
    // A window that cannot be made ends the program; nothing half-made is left to act on.
    FakeShell sh;
    // When the windows cannot be made, the program asks to quit once, makes no tray icon and
    // returns 1. The second start that arrives inside the loop must cope with there being no
    // windows.
    sh.windowFails = true;
    sh.duringRun = [&] { sh.secondInstance({"--settings"}, "C:\\"); };
    EXPECT_EQ(main(sh, screen, {}), 1);
    EXPECT_EQ(sh.quitRequests, 1);
    EXPECT_EQ(sh.trayId, "");
  }
  {
    FakeShell sh;
    // An ASSERT inside the lambda leaves only the lambda, so this flag proves that its body ran to
    // the end.
    bool checked = false;
    sh.duringRun = [&] {
      ASSERT_EQ(sh.windows.size(), 2u);
      EXPECT_FALSE(sh.window(1).visible);  // a first start without arguments shows nothing
      sh.secondInstance({}, "C:\\");
      EXPECT_TRUE(sh.window(1).visible);
      checked = true;
    };
    EXPECT_EQ(main(sh, screen, {}), 0);
    EXPECT_TRUE(checked);
  }
}

// The panel is centred on the icon with a gap of 8 pixels above it, or below it when there is no
// room above, and is then clamped into the work area. First row: x = 1000 + (24 − 368) / 2 = 828,
// y = 900 − 326 − 8 = 566.
TEST_F(AppStateTest, PanelPlacementTable) {
  struct Case {
    const char* label;
    // A zero height means there is no usable rectangle. The cursor then gives the position but the
    // width is kept: 700 + (24 − 368) / 2 = 528, against 516 for a width of 0.
    Bounds tray;
    Point cursor;
    // Limits the result on all sides. Near the right edge 1728 becomes 1920 − 368 = 1552; over the
    // taskbar 716 becomes 1040 − 326 = 714. When the panel is larger than the area, left and top
    // win.
    Bounds work;
    int panelWidth, panelHeight;
    // Halving truncates toward zero: (25 − 368) / 2 is −171, so x is 829, where rounding down
    // would give 828. Opening below the icon gives y = 0 + 30 + 8 = 38.
    Point expected;
    // The point whose monitor is asked for: the icon's corner, or the cursor when that stands in
    // for the icon.
    Point nearestTo;
  };
  // clang-format off
  const Case cases[] = {
      {"centred above the icon", {1000, 900, 24, 40}, {}, {0, 0, 1920, 1040}, 368, 326,
       {828, 566}, {1000, 900}},
      {"odd difference truncates toward zero", {1000, 900, 25, 40}, {}, {0, 0, 1920, 1040}, 368, 326,
       {829, 566}, {1000, 900}},
      {"icon on a taskbar below the work area: clamped inside", {1000, 1050, 24, 40}, {}, {0, 0, 1920, 1040},
       368, 326, {828, 714}, {1000, 1050}},
      {"near the top opens below the icon", {1000, 0, 24, 30}, {}, {0, 30, 1920, 1050}, 368, 326,
       {828, 38}, {1000, 0}},
      {"near the right edge shifts left", {1900, 900, 24, 40}, {}, {0, 0, 1920, 1040}, 368, 326,
       {1552, 566}, {1900, 900}},
      {"no tray rectangle: anchored at the cursor", {0, 0, 0, 0}, {700, 500}, {0, 0, 1920, 1040}, 368, 326,
       {516, 166}, {700, 500}},
      {"zero height still falls back, width kept", {50, 60, 24, 0}, {700, 500}, {0, 0, 1920, 1040}, 368, 326,
       {528, 166}, {700, 500}},
      {"larger than the work area: left and top win", {10, 10, 0, 0}, {100, 100}, {0, 0, 300, 200}, 368, 326,
       {0, 0}, {100, 100}},
      {"monitor at negative coordinates", {0, 0, 0, 0}, {-1000, 20}, {-1024, 0, 1024, 738}, 368, 326,
       {-1024, 28}, {-1000, 20}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell sh;
    sh.trayRect = c.tray;
    sh.cursor = c.cursor;
    sh.workArea = c.work;
    appState a(sh, screen);
    a.ready();
    // The size can be set only after ready(), which makes the window.
    sh.window(0).size.width = c.panelWidth;
    sh.window(0).size.height = c.panelHeight;
    // Drops what was asked during ready(), so the single entry expected below comes from
    // showPanel().
    sh.nearestAsked.clear();
    a.showPanel();
    EXPECT_EQ((Point{sh.window(0).size.x, sh.window(0).size.y}), c.expected);
    ASSERT_EQ(sh.nearestAsked.size(), 1u);
    EXPECT_EQ(sh.nearestAsked[0], c.nearestTo);
    EXPECT_TRUE(sh.window(0).visible);
    // The focus comes last, after the panel is placed and shown. The panel hides on losing the
    // focus, so it has to hold it first.
    EXPECT_EQ(sh.window(0).log.back(), "focus");
  }
}

// These clicks arrive without a blur in between, so they simply toggle; the next test covers a
// click that takes the focus first.
TEST_F(AppStateTest, TrayClickTogglesThePanelUnlessSelecting) {
  start();
  shell.tray->clickHandler();
  EXPECT_TRUE(panel().visible);
  shell.tray->clickHandler();
  EXPECT_FALSE(panel().visible);
  testing::duringPhase(app, shell, screen, stillCapture, testing::runPhase::overlay, [&] {
    shell.tray->clickHandler();
    EXPECT_FALSE(panel().visible);
  });
  // The panel hides itself when it loses focus.
  shell.tray->clickHandler();
  panel().loseFocus();
  EXPECT_FALSE(panel().visible);
}

TEST_F(AppStateTest, TrayClickThatTookTheFocusFromThePanelClosesIt) {
  // The application's clock reads this variable by reference, so adding to it moves the time
  // without waiting.
  std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
  app.setClock([&] { return now; });
  start();
  shell.tray->clickHandler();
  ASSERT_TRUE(panel().visible);
  // Pressing on the icon blurs the panel; the click arrives right after.
  panel().loseFocus();
  // 150 ms after the blur the click still belongs to the press that hid the panel, so it must not
  // reopen it. A second later it is a click of its own.
  now += std::chrono::milliseconds(150);
  shell.tray->clickHandler();
  EXPECT_FALSE(panel().visible);
  // A later click opens it again.
  now += std::chrono::seconds(1);
  shell.tray->clickHandler();
  EXPECT_TRUE(panel().visible);
  // A blur while hidden (another window) does not swallow the next click.
  panel().hide();
  // The clock stands still here, so only the panel having been hidden already keeps this blur from
  // counting.
  panel().loseFocus();
  shell.tray->clickHandler();
  EXPECT_TRUE(panel().visible);
}

TEST_F(AppStateTest, TrayMenuIsBuiltAfreshAndDetached) {
  start();
  app.showPanel();
  shell.tray->rightClickHandler();
  EXPECT_FALSE(panel().visible);
  ASSERT_EQ(shell.tray->shownMenus.size(), 1u);
  std::vector<std::string> labels;
  // Separators are listed as "-", so their position is compared too.
  for (const MenuItem& m : shell.tray->shownMenus[0]) labels.push_back(m.separator ? "-" : m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"截图", "长截图 / 停止长截图", "录屏 (Ctrl+Alt+R)", "贴图", "设置…",
                                              "打开保存目录", "-", "退出"}));
  EXPECT_FALSE(shell.tray->menu.has_value());

  // The index of the entry the user picks, separators included: 7 is the last entry and 4 the
  // settings, as long as there are no pins.
  shell.tray->choose = 7;
  shell.tray->rightClickHandler();
  EXPECT_EQ(shell.quitRequests, 1);
  shell.tray->choose = 4;
  shell.tray->rightClickHandler();
  EXPECT_TRUE(settingsWindow().visible);
  EXPECT_FALSE(shell.tray->menu.has_value());
}

TEST_F(AppStateTest, TheTrayPinsTheClipboardsPictureAndClosesEveryPinOnceThereAreAny) {
  start();
  const auto labels = [&] {
    std::vector<std::string> out;
    for (const MenuItem& m : shell.tray->shownMenus.back()) out.push_back(m.separator ? "-" : m.label);
    return out;
  };
  shell.clipboard = RgbaImage(Rect{0, 0, 40, 30});
  shell.tray->choose = 3;  // 贴图
  shell.tray->rightClickHandler();
  ASSERT_EQ(labels()[3], "贴图");
  shell.runTasks();
  shell.tray->rightClickHandler();
  shell.runTasks();
  ASSERT_EQ(shell.pins.size(), 2u) << "each time a pin of its own";
  EXPECT_EQ(app.trayState().status(), "已贴图 · 双击或按 Esc 关闭");
  EXPECT_TRUE(shell.notifications.empty()) << "the pin shows itself";
  // With pins open, the entry that closes them sits at 4 and moves the settings to 5. The labels
  // still list it afterwards because the menu was built before the choice took effect.
  shell.tray->choose = 4;
  shell.tray->rightClickHandler();
  EXPECT_EQ(labels(), (std::vector<std::string>{"截图", "长截图 / 停止长截图", "录屏 (Ctrl+Alt+R)", "贴图",
                                                "关闭全部贴图", "设置…", "打开保存目录", "-", "退出"}));
  EXPECT_TRUE(shell.pins.empty());

  // A picture too large for the memory there is: the notice says so and nothing is pinned.
  shell.pinFails = true;
  shell.tray->choose = 3;
  shell.tray->rightClickHandler();
  shell.runTasks();
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.notifications[0].title, "无法贴图");
  EXPECT_EQ(shell.notifications[0].body, "图片太大，无法贴图");
  // A clipboard another program holds.
  shell.pinFails = false;
  // The choice is still 3 from above, so the right click asks for a pin again.
  shell.clipboardReadFails = true;
  shell.tray->rightClickHandler();
  shell.runTasks();
  ASSERT_EQ(shell.notifications.size(), 2u);
  EXPECT_EQ(shell.notifications[1].title, "无法贴图");
  EXPECT_EQ(shell.notifications[1].body, "剪贴板正被其他程序占用");
  EXPECT_TRUE(shell.pins.empty());
}

// Only the recording's own phases change the label. While its overlay is open or a long screenshot
// runs, the idle label stays, with the shortcut in brackets if there is one.
TEST_F(AppStateTest, VideoMenuLabelTable) {
  using testing::runPhase;
  struct Case {
    const char* label;
    captureMode mode;
    runPhase phase;
    std::string videoKey;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {"recording", videoCapture, runPhase::recording, "Ctrl+Alt+R", "停止录屏"},
      {"saving", videoCapture, runPhase::saving, "Ctrl+Alt+R", "保存中…"},
      {"recording overlay open", videoCapture, runPhase::overlay, "Ctrl+Alt+R", "录屏 (Ctrl+Alt+R)"},
      {"scrollcap running", longCapture, runPhase::scrolling, "Ctrl+Shift+F9", "录屏 (Ctrl+Shift+F9)"},
      {"idle without shortcut", stillCapture, runPhase::idle, "", "录屏"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell sh;
    // saveInSettingsWindow() writes a file, so each row needs a configuration directory.
    sh.configDir = path(std::string("menu-") + c.label);
    testing::FakeCapture fake;
    appState a(sh, fake);
    a.ready();
    testing::saveInSettingsWindow(a, [&](settings& s) { s.VideoKey = c.videoKey; });
    // Proves that the phase was reached; without it a hook that did not fire would pass unnoticed.
    bool checked = false;
    testing::duringPhase(a, sh, fake, c.mode, c.phase, [&] {
      EXPECT_EQ(a.videoMenuLabel(), c.expected);
      checked = true;
    });
    EXPECT_TRUE(checked);
  }
}

// A quit during a run is refused, and what else happens depends on the phase. An open overlay or a
// grab goes on untouched; a long screenshot is stopped and the user has to quit again; a recording
// is stopped, saved and then followed by the quit.
TEST_F(AppStateTest, QuitGuardTable) {
  using testing::runPhase;
  struct Case {
    const char* label;
    captureMode mode;
    runPhase phase;
    // Whether the quit went through, whether it stopped the run, and whether the program will quit
    // by itself after saving. A recording already being saved is not stopped again but still sets
    // the last one.
    bool allowed, stopped, quitAfterRecording;
    std::string status;
  };
  // clang-format off
  const Case cases[] = {
      {"idle", stillCapture, runPhase::idle, true, false, false, "就绪"},
      {"screenshot running", stillCapture, runPhase::grabbing, false, false, false, "就绪"},
      {"overlay open", longCapture, runPhase::overlay, false, false, false, "就绪"},
      {"scrollcap running", longCapture, runPhase::scrolling, false, true, false, "正在保存，请完成后再退出"},
      {"recording", videoCapture, runPhase::recording, false, true, true, "正在保存录像…"},
      {"recording saving", videoCapture, runPhase::saving, false, false, true, "正在保存录像…"},
      {"recording overlay open", videoCapture, runPhase::overlay, false, false, false, "就绪"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell sh;
    testing::FakeCapture fake;
    appState a(sh, fake);
    a.subscribe();
    a.ready();
    bool checked = false;
    const bool stopped = testing::duringPhase(a, sh, fake, c.mode, c.phase, [&] {
      EXPECT_EQ(sh.fireQuit(), c.allowed);
      // The icon may go only with a quit that was let through; after a refused one the user still
      // needs it.
      EXPECT_EQ(sh.tray->destroyed, c.allowed);
      EXPECT_EQ(a.recordingState().quitWhenSaved(), c.quitAfterRecording);
      EXPECT_EQ(a.trayState().status(), c.status);
      checked = true;
    });
    EXPECT_TRUE(checked);
    // A recording is stopped through stopVideo, which also enters the saving phase.
    EXPECT_EQ(stopped, c.stopped);
    // Once the quit has passed its guard a close is a close; before, it only hides.
    if (c.allowed) {
      EXPECT_TRUE(sh.window(1).userCloses());
    }
  }
}

TEST_F(AppStateTest, SettingsWindowKeepsItsDraftWhileOpen) {
  start();
  app.showSettings();
  EXPECT_EQ(app.edit().draft, app.settingsState().config());
  app.edit().draft.VideoFPS = 60;
  app.applySettings();  // refused: no settings file here
  ASSERT_EQ(app.settingsState().note().text, "找不到设置文件目录");
  app.showSettings();  // already visible: edits and position stay
  EXPECT_EQ(app.edit().draft.VideoFPS, 60);
  EXPECT_EQ(app.settingsState().note().text, "找不到设置文件目录");
  // The window is centred when it opens, not when it is asked for while visible, so a position the
  // user chose stays.
  EXPECT_EQ(std::count(settingsWindow().log.begin(), settingsWindow().log.end(), "center"), 1);
  settingsWindow().userCloses();
  app.showSettings();  // reopened: a fresh draft
  EXPECT_EQ(app.edit().draft.VideoFPS, app.settingsState().config().VideoFPS);
  EXPECT_TRUE(app.settingsState().note().text.empty());
}

TEST_F(AppStateTest, SetStatusRedrawsAndUpdatesTheTooltip) {
  start();
  // Both windows show the status, so each is redrawn once: two more in total.
  const int before = panel().redraws + settingsWindow().redraws;
  app.setStatus("已保存文件");
  EXPECT_EQ(shell.tray->tooltip, "Scrollcap · 已保存文件");
  EXPECT_EQ(panel().redraws + settingsWindow().redraws, before + 2);
}

}  // namespace
}  // namespace scrollcap::app
