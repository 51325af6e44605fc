/*
 * Runs whole captures from the trigger to what the user is told. capture() hides the windows and
 * queues a task; in it the fake overlay answers with screen.pick, the fake grab or scrollcap
 * delivers screen.shot, the editor may change the picture, and the result goes to a file, the
 * clipboard or a pin, with a status and a notice. Nothing of that happens before runTasks() or,
 * with real threads, before the test pumps the UI thread. Answers and hooks put into screen stay
 * until replaced, and many tables share one app, so rows clear what they check.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../core/temp_dir.h"
#include "app/app_state.h"
#include "app/output.h"
#include "core/fs/path.h"
#include "core/fs/read_file.h"
#include "core/image/png.h"
#include "core/output/save_image.h"
#include "app_fixture.h"
#include "fake_capture.h"
#include "fake_shell.h"
#include "support/pictures.h"

namespace scrollcap::app {
namespace {

using testing::FakeCapture;
using testing::FakeShell;

// 5 × 4 pixels, a width the tests use to tell this picture from the editor's, which is 7 or 9
// wide. The largest channel values, 4 × 40 = 160 and 3 × 60 = 180, fit in a byte.
RgbaImage picture() {
  return scrollcap::testing::pixelPicture({0, 0, 5, 4}, [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 60), 7, 255};
  });
}

class CaptureWorkflowTest : public scrollcap::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    app.overlayDelay = std::chrono::milliseconds(0);
    // Both folders are set before ready(), which takes the defaults and the settings file from
    // them. The configuration directory is also what lets saveInSettingsWindow() succeed.
    shell.downloads = path("pictures");  // the default save directory
    shell.configDir = path("config");
    app.ready();
    screen.shot = picture();
  }
  // The files in the picture directory.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a missing directory gives an empty list instead of an exception; a test
    // that saves nothing may have no directory at all. The order of the names is unspecified, so
    // files()[0] means something only when there is one file.
    for (const auto& e : std::filesystem::directory_iterator(fsPath(app.settingsState().config().Directory), ec))
      names.push_back(utf8Path(e.path().filename()));
    return names;
  }

  FakeShell shell;
  FakeCapture screen;
  appState app{shell, screen};
};

TEST_F(CaptureWorkflowTest, EveryStageRunsOnItsThreadWithTasksOnThreadsOfTheirOwn) {
  // As the real shell runs them: the capture on a thread of its own, every hand-off to the
  // UI thread a dispatch that waits. A window, the tray or a notice touched by the task,
  // or a grab on the UI thread, fails the test.
  struct Case {
    const char* label;
    captureMode mode;
    selection pick;
    const char* title;
    Rect place;  // where the copied picture was taken: none for a long screenshot
  };
  // The handle is an arbitrary non-null value that only has to arrive unchanged. The window's
  // rectangle starts at −8, left of the screen.
  const windowTarget window{reinterpret_cast<void*>(0x1234), {-8, 30, 240, 180}, "记事本"};
  // In the window row the picked rectangle is cut at the screen's edge (left 0), but the place
  // that goes with the copy is the window's own, left −8.
  const Case cases[] = {
      {"a region saved and copied",
       stillCapture,
       {{10, 20, 110, 220}, {}, saveAndCopy, 144},
       "已保存并复制",
       {10, 20, 110, 220}},
      {"a window, partly off the screen",
       stillCapture,
       {{0, 30, 240, 180}, window, copyOnly, 120},
       "已复制图片",
       {-8, 30, 240, 180}},
      {"a long screenshot", longCapture, {{10, 20, 410, 620}, {}, copyOnly, 192}, "已复制图片", {}},
  };
  // The fake capture checks its calls with the same guard as the shell, so both agree on which
  // thread is the UI thread.
  screen.guard = shell.guard;
  // Two frames are counted; the true in the last report says that collecting is over and the
  // picture is being put together.
  screen.reports = {{1, false}, {2, false}, {2, true}};
  shell.runTasksOnThreads();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    shell.notifications.clear();
    screen.pick = c.pick;
    app.capture(c.mode);
    // This thread plays the UI thread. The task waits for each hand-off, so without pumping here
    // it would hang at the first one.
    ASSERT_TRUE(shell.pumpUntil([&] { return !app.captureState().busy(); }));
    // busy() can turn false before the task's thread has ended. Joining it first keeps the thread
    // from overlapping with the checks and with the next row's changes to screen.
    shell.joinTasks();
    ASSERT_EQ(shell.notifications.size(), 1u);
    EXPECT_EQ(shell.notifications[0].title, c.title);
    // What the grab knew of where the picture was taken reached the output.
    EXPECT_EQ(shell.clipboardPlace, c.place);
    EXPECT_EQ(shell.clipboardDpi, c.pick.dpi);
  }
}

TEST_F(CaptureWorkflowTest, ARegionScreenshotIsSavedAndReported) {
  screen.pick = selection{{10, 20, 110, 220}, {}, saveOnly};
  // Made visible only so that hiding them can be seen.
  shell.window(0).visible = shell.window(1).visible = true;
  app.capture(stillCapture);
  // The flags are up as soon as capture() returns, although the overlay opens only in the task.
  EXPECT_TRUE(app.captureState().busy() && app.captureState().selecting());
  EXPECT_EQ(app.captureState().mode(), stillCapture);
  EXPECT_FALSE(shell.window(0).visible || shell.window(1).visible) << "the windows are hidden for the overlay";
  shell.runTasks();

  ASSERT_EQ(screen.overlays.size(), 1u);
  EXPECT_EQ(screen.overlays[0].mode, app.settingsState().config().Selection);
  EXPECT_EQ(screen.overlays[0].output, app.settingsState().config().Output);
  // A still capture does not ask for the foreground; a long screenshot does, see
  // ScrollcapProgressAndItsStop.
  EXPECT_FALSE(screen.overlays[0].foreground);
  EXPECT_EQ(screen.grabbedRects, std::vector<Rect>{(Rect{10, 20, 110, 220})});
  EXPECT_FALSE(app.captureState().busy() || app.captureState().selecting());
  EXPECT_FALSE(app.captureState().stoppable());
  ASSERT_EQ(files().size(), 1u);
  const std::string name = files()[0];
  EXPECT_TRUE(name.starts_with("screenshot-") && name.ends_with(".png")) << name;
  EXPECT_EQ(app.captureState().lastFile(), utf8Path(fsPath(app.settingsState().config().Directory) / name));
  EXPECT_EQ(app.trayState().status(), "已保存文件 · " + name);
  EXPECT_EQ(shell.tray->tooltip, "Scrollcap · 已保存文件 · " + name);
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.notifications[0].id, "tavrin-screenshot-result");
  EXPECT_EQ(shell.notifications[0].title, "已保存文件");
  EXPECT_EQ(shell.notifications[0].body, name);
  // A click on the notice reveals the file.
  ASSERT_TRUE(shell.notifications[0].onClick);
  // The click only queues the work: the file manager is opened from a task, hence the second
  // runTasks().
  shell.notifications[0].onClick();
  shell.runTasks();
  EXPECT_EQ(shell.revealed, std::vector<std::string>{app.captureState().lastFile()});
}

TEST_F(CaptureWorkflowTest, WithAnnotateOnAScreenshotGoesOutAsTheEditorLeftIt) {
  // The editor answers; what goes out, where, and what the user is told.
  using annotate::editorOutcome;
  // 7 × 6 pixels against 5 × 4 for the grab, so the width alone tells which picture went out.
  const RgbaImage marked = scrollcap::testing::pixelPicture({0, 0, 7, 6}, [](int x, int y) {
    return std::array<std::uint8_t, 4>{200, static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 40), 255};
  });
  // The editor may return another size: the place keeps the corner (10, 20) and grows to 7 × 6,
  // and it is this place and dpi that a pin must get.
  const capturedPicture edited{.image = marked.clone(), .place = {10, 20, 17, 26}, .dpi = 144};
  struct Case {
    const char* label;
    bool annotate;
    captureMode mode;
    // One answer for each time the editor opens; going back to picking uses up two. The choice
    // inside an answer counts for finish only: copy and save decide by themselves, even though the
    // choice says saveAndCopy.
    std::vector<Result<editedPicture>> answers;
    // How often the overlay and the editor are expected to open. They differ when the editor is
    // off, since the overlay still opens once.
    int overlays, edits;
    bool saved, copied;
    const char* title;  // "" : no notice
    bool markedOut;       // the editor's picture went out, not the grab
    bool pressE = false;  // E on the overlay turns the editor over for this picture
    bool pinned = false;  // the editor's picture went onto the screen, at its place
  };
  const Result<editedPicture> refused = fail("无法显示标注窗口");
  const Case cases[] = {
      {"the setting off", false, stillCapture, {}, 1, 0, true, true, "已保存并复制", false},
      {"done: the choice it was left at", true, stillCapture,
       {editedPicture{editorOutcome::finish, edited, saveAndCopy}}, 1, 1, true, true, "已保存并复制", true},
      {"done after 2 chose copying", true, stillCapture, {editedPicture{editorOutcome::finish, edited, copyOnly}}, 1,
       1, false, true, "已复制图片", true},
      {"copy only", true, stillCapture, {editedPicture{editorOutcome::copy, edited, saveAndCopy}}, 1, 1, false, true, "已复制图片",
       true},
      {"save only", true, stillCapture, {editedPicture{editorOutcome::save, edited, saveAndCopy}}, 1, 1, true, false, "已保存文件",
       true},
      {"cancelled: nothing goes out", true, stillCapture, {editedPicture{editorOutcome::cancel, {}, saveAndCopy}}, 1, 1, false,
       false, "", false},
      {"back to picking, then done", true, stillCapture,
       {editedPicture{editorOutcome::repick, {}, saveAndCopy}, editedPicture{editorOutcome::finish, edited, saveAndCopy}}, 2, 2, true, true,
       "已保存并复制", true},
      {"an editor that cannot open: the picture as taken", true, stillCapture, {refused}, 1, 1, true, true,
       "已保存并复制，部分操作失败", false},
      {"a long screenshot, the setting off", false, longCapture, {}, 1, 0, true, true, "已保存并复制", false},
      {"a long screenshot in its editor", true, longCapture, {editedPicture{editorOutcome::finish, edited, copyOnly}},
       1, 1, false, true, "已复制图片", true},
      {"the setting off, E on the overlay", false, stillCapture, {editedPicture{editorOutcome::copy, edited, saveAndCopy}},
       1, 1, false, true, "已复制图片", true, true},
      {"the setting on, E on the overlay", true, stillCapture, {}, 1, 0, true, true, "已保存并复制", false, true},
      {"pinned: nothing goes out and no notice", true, stillCapture,
       {editedPicture{editorOutcome::pin, edited, saveAndCopy}}, 1, 1, false, false, "", true, false, true},
      {"a long screenshot pinned", true, longCapture, {editedPicture{editorOutcome::pin, edited, saveAndCopy}}, 1, 1,
       false, false, "", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A directory of its own for each row, so whether it holds anything tells whether this row
    // saved.
    const std::string dir = path(std::string("annotate-") + c.label);
    testing::saveInSettingsWindow(app, [&](settings& s) {
      s.Annotate = c.annotate;
      s.Directory = dir;
    });
    // The rectangle has the picture's size of 5 × 4, so the place given to the editor fits the
    // grab.
    screen.pick = selection{{10, 20, 15, 24}, {}, saveAndCopy, 144};
    screen.overlays.clear(), screen.edits.clear();
    screen.editAnswers = c.answers;
    screen.pressE = c.pressE;
    // A second overlay comes while the run is selecting again.
    bool selectingAgain = false;
    // While fewer than two overlays are recorded this yields true; from the second on it is the
    // run's own flag. It stays false if no overlay opened, which the check below also catches.
    screen.duringOverlay = [&] { selectingAgain = screen.overlays.size() < 2 || app.captureState().selecting(); };
    shell.notifications.clear();
    shell.clipboard.reset();
    // The app and shell are shared by the rows, so a pin left by one row would be counted in the
    // next.
    shell.closeAllPins();
    app.capture(c.mode);
    shell.runTasks();

    ASSERT_EQ(shell.pins.size(), c.pinned ? 1u : 0u);
    if (c.pinned) {
      EXPECT_EQ(shell.pins[0].picture.place, (Rect{10, 20, 17, 26}));
      EXPECT_EQ(shell.pins[0].picture.dpi, 144);
      EXPECT_EQ(shell.pins[0].picture.image.width(), 7) << "the marked picture";
      EXPECT_EQ(app.trayState().status(), "已贴图 · 双击或按 Esc 关闭");
    }

    EXPECT_FALSE(app.captureState().busy());
    EXPECT_TRUE(selectingAgain);
    EXPECT_EQ(static_cast<int>(screen.overlays.size()), c.overlays);
    for (const auto& o : screen.overlays)
      EXPECT_EQ(o.annotate, c.mode == stillCapture ? std::optional<bool>(c.annotate) : std::nullopt)
          << "the overlay knows whether the editor is on, and only for a screenshot";
    ASSERT_EQ(static_cast<int>(screen.edits.size()), c.edits);
    for (const auto& e : screen.edits) {
      EXPECT_EQ(e.picked.rect, (Rect{10, 20, 15, 24}));
      // Scrolled content has no single spot on the screen, so a long screenshot reaches the editor
      // with an empty place.
      const Rect place = c.mode == stillCapture ? Rect{10, 20, 15, 24} : Rect{};
      EXPECT_EQ(e.place, place) << "a long screenshot has no place";
      EXPECT_EQ(e.width, 5);
    }
    std::error_code ec;
    // Existence is tested first because a row that saves nothing may leave no directory.
    const bool saved = std::filesystem::exists(fsPath(dir), ec) && !std::filesystem::is_empty(fsPath(dir), ec);
    EXPECT_EQ(saved, c.saved);
    ASSERT_EQ(shell.clipboard.has_value(), c.copied);
    if (c.copied) {
      // 7 is the editor's picture, 5 the one as taken.
      EXPECT_EQ(shell.clipboard->width(), c.markedOut ? 7 : 5);
      if (c.markedOut) {
        EXPECT_EQ(shell.clipboardDpi, 144);
      }
    }
    if (*c.title == 0) {
      EXPECT_TRUE(shell.notifications.empty());
    } else {
      ASSERT_EQ(shell.notifications.size(), 1u);
      EXPECT_EQ(shell.notifications[0].title, c.title);
      // When the editor cannot open, the picture still goes out as taken and the notice carries
      // the reason, which is why its title speaks of a partial failure.
      if (!c.answers.empty() && !c.answers[0]) {
        EXPECT_EQ(shell.notifications[0].body, "无法标注截图: 无法显示标注窗口");
      }
    }
  }
}

TEST_F(CaptureWorkflowTest, APinsCopySaveAndEditorGoThroughTheProgram) {
  using annotate::editorOutcome;
  testing::saveInSettingsWindow(app, [&](settings& s) { s.Directory = path("pins"); });
  // Pinned directly, without a capture, so the later actions have only the pin to work from.
  app.pinPicture(capturedPicture{.image = picture(), .place = {300, 200, 305, 204}, .dpi = 120});
  ASSERT_EQ(shell.pins.size(), 1u);
  EXPECT_EQ(shell.pins[0].picture.place, (Rect{300, 200, 305, 204}));

  // Asks as the pin's own menu or keys would, for the pin at index 0; the work itself waits for
  // runTasks().
  shell.askFromPin(pinAction::copy, 0);
  shell.runTasks();
  ASSERT_TRUE(shell.clipboard);
  EXPECT_EQ(shell.clipboard->width(), 5);
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.notifications[0].title, "已复制图片");

  shell.askFromPin(pinAction::save, 0);
  shell.runTasks();
  ASSERT_EQ(files().size(), 1u) << "into the folder of the settings";
  EXPECT_TRUE(files()[0].starts_with("screenshot")) << files()[0];
  EXPECT_EQ(shell.notifications.back().title, "已保存文件");

  // The editor on the pin: the picture without a place (its own window), about the pin.
  const RgbaImage marked = scrollcap::testing::pixelPicture({0, 0, 9, 4}, [](int, int) {
    return std::array<std::uint8_t, 4>{1, 2, 3, 255};
  });
  struct Case {
    const char* label;
    // The choice is saveOnly in each of the answers, yet only the save outcome writes a file: on a
    // pin, finish just replaces the picture.
    Result<editedPicture> answer;
    int width;        // of the pin afterwards
    bool savedAgain;  // a second file
    const char* status;
  };
  const Case cases[] = {
      {"cancelled: the pin as it was", editedPicture{editorOutcome::cancel, {}, saveOnly}, 5, false, "已保存文件 · "},
      {"done: the marked picture takes its place", editedPicture{editorOutcome::finish, {.image = marked.clone()},
       saveOnly}, 9, false, "贴图已更新"},
      {"saved from the editor: replaced and saved", editedPicture{editorOutcome::save, {.image = marked.clone()},
       saveOnly}, 9, true, "已保存文件 · "},
      {"an editor that cannot open says so", fail("无法显示标注窗口"), 5, false, "无法标注贴图 · 无法显示标注窗口"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Puts the 5 pixel wide picture back, since a row before may have left the 9 pixel wide one.
    shell.pins[0].picture.image = picture();
    const std::size_t filesBefore = files().size();
    screen.edits.clear();
    screen.editAnswers = {c.answer};
    shell.askFromPin(pinAction::annotate, 0);
    EXPECT_TRUE(app.captureState().busy()) << "the editor is a run: no overlay opens meanwhile";
    shell.runTasks();
    ASSERT_EQ(screen.edits.size(), 1u);
    EXPECT_TRUE(screen.edits[0].place.empty());
    EXPECT_EQ(screen.edits[0].picked.rect, (Rect{100, 100, 105, 104}));
    EXPECT_FALSE(app.captureState().busy());
    EXPECT_EQ(shell.pins[0].picture.image.width(), c.width);
    EXPECT_EQ(files().size(), filesBefore + (c.savedAgain ? 1 : 0));
    EXPECT_TRUE(app.trayState().status().starts_with(c.status)) << app.trayState().status();
  }

  // One run at a time.
  screen.edits.clear();
  // The capture is only queued, but the run already counts, so the editor is turned down with a
  // status. It is not kept for later either: no edit appears after runTasks().
  app.capture(stillCapture);
  shell.askFromPin(pinAction::annotate, 0);
  EXPECT_EQ(app.trayState().status(), "请先完成当前的截图或录屏");
  shell.runTasks();
  EXPECT_EQ(screen.edits.size(), 0u);
}

TEST_F(CaptureWorkflowTest, TheClipboardsPictureIsReadOffTheUiThreadAndPinnedOnIt) {
  shell.runTasksOnThreads();
  shell.clipboard = picture();
  app.pinClipboard();
  // The clipboard is read in a task and the pin made in a hand-off to this thread, so the pin can
  // appear only while this thread pumps.
  ASSERT_TRUE(shell.pumpUntil([&] { return shell.pins.size() == 1; }));
  EXPECT_EQ(shell.pins[0].picture.image.width(), 5);
  EXPECT_EQ(shell.taskKinds.back(), taskKind::shellWork);
  // The wait above ends as soon as the pin exists, when the task's thread may still be finishing.
  shell.joinTasks();
}

TEST_F(CaptureWorkflowTest, TheOverlayShowsTheMagnifierAsTheSettingSays) {
  screen.pick = selection{};  // each overlay is cancelled
  for (const bool on : {false, true}) {
    testing::saveInSettingsWindow(app, [&](settings& s) { s.Magnifier = on; });
    // Six runs in a row, two settings by three modes. A cancelled overlay has to leave the app
    // ready for the next trigger, or the later ones would open none.
    for (const captureMode mode : {stillCapture, longCapture, videoCapture}) {
      screen.overlays.clear();
      app.capture(mode);
      shell.runTasks();
      ASSERT_EQ(screen.overlays.size(), 1u);
      EXPECT_EQ(screen.overlays[0].magnifier, on) << static_cast<int>(mode);
    }
  }
}

TEST_F(CaptureWorkflowTest, AWindowPickIsGrabbedAsTheWindow) {
  const windowTarget w{reinterpret_cast<void*>(0x42), {0, 0, 300, 200}, "编辑器"};
  // A first capture that saves a file, so that the copy-only one below has an earlier file it must
  // leave alone.
  screen.pick = selection{{0, 0, 100, 100}, {}, saveOnly};
  app.capture(stillCapture);
  shell.runTasks();
  const std::string earlier = app.captureState().lastFile();
  ASSERT_FALSE(earlier.empty());
  ASSERT_EQ(files().size(), 1u);
  shell.notifications.clear();
  // Cleared so that an empty list below proves the window was not grabbed as a region.
  screen.grabbedRects.clear();

  screen.pick = selection{{0, 0, 300, 200}, w, copyOnly};
  app.capture(stillCapture);
  shell.runTasks();
  EXPECT_EQ(screen.grabbedWindows, std::vector<windowTarget>{w});
  EXPECT_TRUE(screen.grabbedRects.empty());
  // Copy only, as the user chose on the overlay: no new file, the earlier file stays the last.
  EXPECT_EQ(files().size(), 1u);
  EXPECT_EQ(app.captureState().lastFile(), earlier);
  EXPECT_EQ(app.trayState().status(), "已复制图片 · 可以直接粘贴到其他应用");
  ASSERT_TRUE(shell.clipboard);
  EXPECT_EQ(shell.clipboard->width(), 5);
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_FALSE(shell.notifications[0].onClick) << "nothing to reveal";
}

TEST_F(CaptureWorkflowTest, TriggersWhileARunIsActive) {
  struct Case {
    const char* label;
    captureMode first;
    captureMode second;
    // When false, the second trigger comes at the report of frame 2.
    bool duringOverlay;  // the second trigger comes while the overlay is open
    bool stopsRun;
  };
  // clang-format off
  const Case cases[] = {
      {"a second screenshot trigger during the overlay", stillCapture, stillCapture, true, false},
      {"the scrollcap trigger during its own overlay", longCapture, longCapture, true, false},
      {"the scrollcap trigger during the scrollcap stops it", longCapture, longCapture, false, true},
      {"a screenshot trigger during a scrollcap", longCapture, stillCapture, false, false},
      {"a recording trigger during a scrollcap", longCapture, videoCapture, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell s;
    FakeCapture fake;
    appState a(s, fake);
    a.overlayDelay = std::chrono::milliseconds(0);
    s.downloads = path("runs");
    a.ready();
    fake.pick = selection{{0, 0, 200, 200}, {}, saveOnly};
    fake.shot = picture();
    // Two more reports follow the one that triggers, so a stop at 2 can be told from a run that
    // ends by itself.
    fake.reports = {{1, false}, {2, false}, {3, false}, {4, false}};
    int overlaysSeen = 0;
    // Runs inside the first run's task. The counter would reach 2 if the second trigger had queued
    // a run instead of being ignored.
    fake.duringOverlay = [&] {
      ++overlaysSeen;
      if (c.duringOverlay) a.capture(c.second);
    };
    fake.duringScrollcap = [&](const scrollcapProgress& p) {
      if (!c.duringOverlay && p.frames == 2) a.capture(c.second);
    };
    a.capture(c.first);
    s.runTasks();
    EXPECT_EQ(overlaysSeen, 1) << "one run, one overlay";
    EXPECT_EQ(fake.stoppedAt.has_value(), c.stopsRun);
    // Only the long screenshot's own trigger, once past its overlay, stops it; the other triggers
    // leave stoppedAt empty.
    if (c.stopsRun) {
      EXPECT_EQ(*fake.stoppedAt, 2);
    }
    EXPECT_FALSE(a.captureState().busy());
  }
}

TEST_F(CaptureWorkflowTest, ScrollcapProgressAndItsStop) {
  screen.pick = selection{{0, 0, 400, 600}, {}, saveAndCopy};
  screen.reports = {{1, false}, {2, false}, {2, true}};
  std::vector<std::string> statuses;
  // Called after the app has taken the report, so each entry is the status belonging to it: 1
  // frame, 2 frames, then the text for putting the picture together. The run counts as stoppable
  // at that last report too.
  screen.duringScrollcap = [&](const scrollcapProgress&) {
    statuses.push_back(app.trayState().status());
    EXPECT_TRUE(app.captureState().stoppable()) << "a running scrollcap can be stopped";
    EXPECT_FALSE(app.captureState().selecting());
  };
  // Neither value is left to the defaults: the key must show up in the status text and the scroll
  // direction must reach the run.
  testing::saveInSettingsWindow(app, [](settings& s) {
    s.ScrollcapKey = "Ctrl+Alt+S";
    s.Scroll = manualUp;
  });
  app.capture(longCapture);
  shell.runTasks();
  EXPECT_TRUE(screen.overlays[0].foreground);
  ASSERT_EQ(screen.scrollRuns.size(), 1u);
  EXPECT_EQ(screen.scrollRuns[0].scroll, manualUp);
  EXPECT_EQ(statuses, (std::vector<std::string>{"长截图 · 已采集 1 帧 · Ctrl+Alt+S 停止",
                                                "长截图 · 已采集 2 帧 · Ctrl+Alt+S 停止", "正在生成长图…"}));
  ASSERT_EQ(files().size(), 1u);
  EXPECT_TRUE(files()[0].starts_with("scrollcap-"));
  EXPECT_EQ(app.trayState().status(), "已保存并复制 · " + files()[0]);
}

TEST_F(CaptureWorkflowTest, APngMadeWhileScrollingIsSavedAndCopiedAsItIs) {
  screen.pick = selection{{0, 0, 400, 600}, {}, saveAndCopy};
  screen.reports = {{1, false}, {1, true}};
  // Builds a complete PNG the way a scrolling run would hand it over, so the app receives encoded
  // bytes along with the picture.
  pngRowStream stream(picture().width());
  auto png = stream.finish(picture());
  ASSERT_TRUE(png);
  // A marker after the image's end, which a decoder ignores: only these bytes carry it.
  png->parts.push_back({'s', 'c', 'r', 'o', 'l', 'l'});
  screen.longPng = std::make_shared<const pngParts>(std::move(*png));
  app.capture(longCapture);
  shell.runTasks();
  ASSERT_EQ(files().size(), 1u);
  auto saved = readFile(path("pictures") + "/" + files()[0], 1 << 20);
  ASSERT_TRUE(saved && *saved);
  // The file must equal the parts joined in order, marker included. Decoding and encoding again
  // would give a valid picture without the marker.
  const std::vector<std::uint8_t> expected = screen.longPng->joined();
  EXPECT_EQ(std::vector<std::uint8_t>((*saved)->begin(), (*saved)->end()), expected) << "encoded again";
  // Compares the pointers: the clipboard gets the very same object, not a copy of its bytes.
  EXPECT_EQ(shell.clipboardPng, screen.longPng);
}

// A cancel is silent, a failure sets a status and sends one notice, and no row leaves a file. The
// rows share one app, so each run also shows that the one before was cleaned up.
TEST_F(CaptureWorkflowTest, CancelsAndFailures) {
  struct Case {
    const char* label;
    captureMode mode;
    // Three kinds of answer: a region, an empty selection for a cancelled overlay, or an error
    // when the overlay could not be shown.
    Result<selection> pick;
    Result<RgbaImage> shot;
    bool stopsBeforeFirstFrame;
    std::string status;  // "" : unchanged
    std::size_t notices;
  };
  const selection region{{0, 0, 200, 200}, {}, saveOnly};
  // clang-format off
  const Case cases[] = {
      {"overlay cancelled", stillCapture, selection{}, picture(), false, "", 0},
      {"scrollcap overlay cancelled", longCapture, selection{}, picture(), false, "", 0},
      {"overlay failed", stillCapture, fail("无法显示选区窗口: 拒绝访问。"), picture(), false,
       "无法开始截图 · 无法显示选区窗口: 拒绝访问。", 1},
      {"the grab failed", stillCapture, region, fail("目标窗口已关闭或最小化"), false, "截图未完成 · 目标窗口已关闭或最小化", 1},
      {"scrollcap stopped before its first frame", longCapture, region, picture(), true, "", 0},
      {"scrollcap failed", longCapture, region, fail("选区中央没有可滚动的窗口"), false,
       "截图未完成 · 选区中央没有可滚动的窗口", 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    shell.notifications.clear();
    // A known text to start from, so that "unchanged" can be checked.
    app.setStatus("就绪");
    screen.pick = c.pick;
    screen.shot = c.shot;
    screen.stopsBeforeFirstFrame = c.stopsBeforeFirstFrame;
    screen.reports = {{1, false}};
    screen.duringScrollcap = [&](const scrollcapProgress&) {
      // Asked only while the run can be stopped, because the same trigger at another time would
      // not be a stop.
      if (app.captureState().stoppable()) app.capture(longCapture);  // the trigger again stops it
    };
    app.capture(c.mode);
    shell.runTasks();
    EXPECT_FALSE(app.captureState().busy() || app.captureState().selecting());
    EXPECT_FALSE(app.captureState().stoppable());
    // The mode falls back to the still capture after a run, whichever mode that was.
    EXPECT_EQ(app.captureState().mode(), stillCapture);
    if (c.status.empty()) {
      // A long screenshot stopped early may already have shown its progress, so that text is
      // accepted besides the unchanged one.
      EXPECT_TRUE(app.trayState().status() == "就绪" || app.trayState().status().starts_with("长截图 · "))
          << app.trayState().status();
    } else {
      EXPECT_EQ(app.trayState().status(), c.status);
    }
    EXPECT_EQ(shell.notifications.size(), c.notices);
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(CaptureWorkflowTest, RunningOutOfMemoryEndsTheRunAsAFailureAndTheProgramGoesOn) {
  const std::string outOfMemory = "内存不足，请选择较小的范围后重试";
  struct Case {
    captureMode mode;
    std::string status;
  };
  const Case cases[] = {{stillCapture, "截图未完成 · " + outOfMemory},
                        {longCapture, "截图未完成 · " + outOfMemory},
                        {videoCapture, "无法完成录屏 · " + outOfMemory}};
  screen.pick = selection{{0, 0, 200, 200}, {}, saveOnly};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Makes the fake capture run out of memory inside the task. The failure has to end this run
    // only, with the flags, the tray icon and the next capture as after any other failure.
    screen.outOfMemory = true;
    app.capture(c.mode);
    shell.runTasks();
    EXPECT_EQ(app.trayState().status(), c.status);
    EXPECT_FALSE(app.captureState().busy() || app.captureState().selecting() || app.captureState().stoppable());
    ASSERT_TRUE(shell.tray);
    // Matters most for the recording row, as a recording has an icon of its own that must not stay
    // behind.
    EXPECT_EQ(shell.tray->image, app.trayState().idleIcon()) << "the tray icon is back to normal";
    // The next run works.
    screen.outOfMemory = false;
    screen.pick = selection{{0, 0, 200, 200}, {}, saveOnly};
    app.capture(stillCapture);
    shell.runTasks();
    EXPECT_TRUE(app.trayState().status().starts_with("已保存文件 · ")) << app.trayState().status();
  }
}

TEST_F(CaptureWorkflowTest, EachBackgroundTaskRunsInTheApartmentItNeeds) {
  // The capture run may record, whose writer needs the multithreaded apartment; the save
  // folder, the file manager and the folder dialog are shell work. A notice is shown on
  // the UI thread, with no task of its own.
  screen.pick = selection{{0, 0, 200, 200}, {}, saveOnly};
  // Drops the kinds recorded while ready() ran, so the list starts with the capture.
  shell.taskKinds.clear();
  app.capture(stillCapture);
  shell.runTasks();
  app.openFolder();
  // Needs the capture above to have finished, since that is what sets lastFile().
  app.revealFile(app.captureState().lastFile());
  app.pickFolder();
  shell.runTasks();
  // Four tasks for four requests. The notice of the capture was shown as well, yet it adds no
  // fifth entry.
  EXPECT_EQ(shell.taskKinds,
            (std::vector<taskKind>{taskKind::capture, taskKind::shellWork, taskKind::shellWork, taskKind::shellWork}));
  EXPECT_EQ(shell.notifications.size(), 1u);
}

TEST_F(CaptureWorkflowTest, AStartRemovesWhatAKilledRecordingLeftAndKeepsFinishedVideos) {
  FakeShell fresh;
  FakeCapture freshScreen;
  appState started{fresh, freshScreen};
  const std::string videos = path("videos");
  // Set before ready(), which looks for leftovers in the save folder.
  fresh.downloads = videos;  // the save folder of the default settings
  // Both folders carry the prefix of temporary recordings, so only the content of the file inside
  // can decide which one goes.
  const auto killed = fsPath(videos) / (std::string(temporaryRecordingPrefix) + "1");
  const auto kept = fsPath(videos) / (std::string(temporaryRecordingPrefix) + "2");
  std::filesystem::create_directories(killed);
  std::filesystem::create_directories(kept);
  // One MP4 box of 16 bytes: a 4 byte size (0x10), a 4 byte type and 8 bytes of content. A file
  // with only mdat lacks the moov index and cannot be played, so it counts as unfinished. The
  // explicit length 8 is needed because the literal starts with zero bytes and would otherwise
  // give an empty string.
  put(utf8Path(killed / "recording.mp4"), std::string("\0\0\0\x10mdat", 8) + std::string(8, 'x'));
  put(utf8Path(kept / "recording.mp4"), std::string("\0\0\0\x10moov", 8) + std::string(8, 'x'));
  started.ready();
  fresh.runTasks();
  EXPECT_FALSE(std::filesystem::exists(killed)) << "the unfinished recording and its folder are gone";
  EXPECT_TRUE(std::filesystem::exists(kept / "recording.mp4")) << "a finished video is never removed";
}

TEST_F(CaptureWorkflowTest, TheShortcutRecorderTakesTheKeys) {
  // While a shortcut is being recorded, the keys pressed belong to the recorder, so a capture
  // trigger must not even queue a task.
  app.beginShortcutRecording(recordScreenshotShortcut);
  app.capture(stillCapture);
  EXPECT_FALSE(app.captureState().busy());
  EXPECT_EQ(shell.captureRuns(), 0u);
}

TEST_F(CaptureWorkflowTest, SettingsSavedDuringACaptureDoNotChangeIt) {
  screen.pick = selection{{0, 0, 200, 200}, {}, saveOnly};
  const std::string before = app.settingsState().config().Directory;
  // Differs from the value saved later, so the run's direction shows which settings it used.
  testing::saveInSettingsWindow(app, [](settings& s) { s.Scroll = automaticDown; });
  app.capture(longCapture);
  // capture() has returned but its task has not run, so this save falls between the trigger and
  // the overlay. The run must keep the settings in force at the trigger, both for scrolling and
  // for the directory.
  testing::saveInSettingsWindow(app, [&](settings& s) {  // meanwhile
    s.Directory = path("elsewhere");
    s.Scroll = manualDown;
  });
  shell.runTasks();
  EXPECT_EQ(screen.scrollRuns[0].scroll, automaticDown);
  EXPECT_TRUE(std::filesystem::is_directory(fsPath(before)));
  EXPECT_FALSE(std::filesystem::exists(fsPath(path("elsewhere"))));
}

TEST_F(CaptureWorkflowTest, WithoutATrayTheSettingsWindowComesBack) {
  FakeShell s;
  s.trayFails = true;
  FakeCapture fake;
  appState a(s, fake);
  a.overlayDelay = std::chrono::milliseconds(0);
  s.downloads = path("notray");
  a.ready();
  fake.pick = selection{};
  // Shown so that the capture has something to hide. Without a tray icon this window is the only
  // way to reach the program, so it must return even after a cancelled overlay.
  s.window(1).visible = true;
  a.capture(stillCapture);
  EXPECT_FALSE(s.window(1).visible);
  s.runTasks();
  EXPECT_TRUE(s.window(1).visible);
}

TEST_F(CaptureWorkflowTest, OutputChoices) {
  struct Case {
    const char* label;
    outputChoice mode;
    // Make the directory impossible to create and the clipboard refuse the picture.
    bool unwritable, clipboardFails;
    bool saved, copied;
    std::string error;  // "" : none; "save" stands for the save error's text
    std::string title;
  };
  // clang-format off
  const Case cases[] = {
      {"save only", saveOnly, false, false, true, false, "", "已保存文件"},
      {"copy only", copyOnly, false, false, false, true, "", "已复制图片"},
      {"save and copy", saveAndCopy, false, false, true, true, "", "已保存并复制"},
      {"save and copy, unwritable directory", saveAndCopy, true, false, false, true, "save",
       "已复制图片，部分操作失败"},
      {"save and copy, clipboard refused", saveAndCopy, false, true, true, false, "无法写入剪贴板",
       "已保存文件，部分操作失败"},
      {"both failed", saveAndCopy, true, true, false, false, "save\n无法写入剪贴板", "截图未完成"},
      {"save only, unwritable", saveOnly, true, false, false, false, "save", "截图未完成"},
  };
  // clang-format on
  // A file where the directory should be: the directory cannot be made.
  const std::string blocked = path("blocked");
  // Written once and left in place, since three of the rows need the blocked path.
  put(blocked, "not a directory");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    shell.clipboard.reset();
    shell.clipboardFails = c.clipboardFails;
    const std::string dir = c.unwritable ? utf8Path(fsPath(blocked) / "sub") : path(std::string("out-") + c.label);
    // Called directly, without a run, so only the output step is tested. Saving and copying are
    // tried independently: if one fails, the other still counts and the error is returned beside
    // it.
    captureResult r = outputImage(shell, dir, c.mode, false, {.image = picture()});
    EXPECT_EQ(!r.path.empty(), c.saved);
    EXPECT_EQ(r.copied, c.copied);
    EXPECT_EQ(shell.clipboard.has_value(), c.copied);
    if (c.error.empty()) {
      EXPECT_FALSE(r.err);
    } else {
      ASSERT_TRUE(r.err);
      std::string want = c.error;
      if (want.starts_with("save")) {
        // The text of the save error comes from the system, so it is obtained by failing in the
        // same way. It replaces the 4 characters "save", which leaves a clipboard error after the
        // line break in place.
        auto saveError = saveImage(dir, "screenshot", picture());
        ASSERT_FALSE(saveError);
        want.replace(0, 4, saveError.error().text());
      }
      EXPECT_EQ(r.err->text(), want);
    }
    if (c.saved) {
      auto bytes = readFile(r.path, 1 << 20);
      ASSERT_TRUE(bytes && *bytes);
      EXPECT_TRUE(fsPath(r.path).filename().string().starts_with("screenshot-"));
    }
    // The title follows from the result alone: what succeeded, plus a note when an error came with
    // it. With an error and nothing done it is a failure.
    app.showResult(r);
    EXPECT_TRUE(app.trayState().status().starts_with(c.title)) << app.trayState().status();
  }
}

TEST_F(CaptureWorkflowTest, ShowResultTitlesAndDetails) {
  struct Case {
    const char* label;
    captureResult result;
    std::string status;
    bool revealable;
  };
  const std::string file = utf8Path(fsPath(path("pictures")) / "screenshot-1.png");
  // clang-format off
  const Case cases[] = {
      {"saved and copied", {file, true, {}}, "已保存并复制 · screenshot-1.png", true},
      {"saved", {file, false, {}}, "已保存文件 · screenshot-1.png", true},
      {"copied", {"", true, {}}, "已复制图片 · 可以直接粘贴到其他应用", false},
      {"nothing", {"", false, {}}, "截图完成", false},
      {"copied, save failed", {"", true, Error("磁盘已满")}, "已复制图片，部分操作失败 · 磁盘已满", false},
      {"saved, copy failed", {file, false, Error("剪贴板被占用")}, "已保存文件，部分操作失败 · 剪贴板被占用", true},
      {"nothing, both failed", {"", false, Error("a\nb")}, "截图未完成 · a\nb", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    shell.notifications.clear();
    // Sets a known last file, so that a result without a path can be seen to leave it alone. The
    // notice this causes is cleared before the real call.
    app.showResult({.path = "before"});
    shell.notifications.clear();
    app.showResult(c.result);
    shell.runTasks();
    EXPECT_EQ(app.trayState().status(), c.status);
    EXPECT_EQ(app.captureState().lastFile(), c.result.path.empty() ? "before" : c.result.path);
    ASSERT_EQ(shell.notifications.size(), 1u);
    // A notice can be clicked only when there is a file to reveal; a copied picture gives none,
    // even if saving was tried.
    EXPECT_EQ(static_cast<bool>(shell.notifications[0].onClick), c.revealable);
  }
}

TEST_F(CaptureWorkflowTest, ABlockedNotificationIsNotedOnlyWhileTheStatusStands) {
  shell.notificationsFail = true;
  app.report("已保存文件", "a.png", "");
  shell.runTasks();
  // The failed notice is added to the status, so the user learns that the message did not appear.
  EXPECT_EQ(app.trayState().status(), "已保存文件 · a.png · 无法发送 Windows 通知");

  app.report("已复制图片", "", "");
  // When the failure is handled in runTasks(), the status is no longer the one reported, and
  // adding the remark would attach it to an unrelated text.
  app.setStatus("正在生成长图…");  // a newer status before the notice failed
  shell.runTasks();
  EXPECT_EQ(app.trayState().status(), "正在生成长图…");
}

TEST_F(CaptureWorkflowTest, OpenFolderCreatesTheDirectoryOrReports) {
  // Two levels that do not exist yet, so opening has to create the parents as well.
  testing::saveInSettingsWindow(app, [&](settings& s) { s.Directory = path("new/deeper"); });
  app.openFolder();
  shell.runTasks();
  EXPECT_TRUE(std::filesystem::is_directory(fsPath(app.settingsState().config().Directory)));
  EXPECT_EQ(shell.opened, std::vector<std::string>{app.settingsState().config().Directory});
  EXPECT_TRUE(shell.notifications.empty());

  // The directory exists by now, so this failure comes from opening it and not from creating it.
  shell.openFails = true;
  app.openFolder();
  shell.runTasks();
  EXPECT_EQ(app.trayState().status(), "无法打开保存目录 · 无法打开");

  put(path("file"), "x");
  // The parent is a file, so the directory cannot be created. The status then reports that, and
  // the empty list below shows that opening was not attempted.
  testing::saveInSettingsWindow(app, [&](settings& s) { s.Directory = utf8Path(fsPath(path("file")) / "sub"); });
  shell.opened.clear();
  app.openFolder();
  shell.runTasks();
  EXPECT_TRUE(app.trayState().status().starts_with("无法打开保存目录 · ")) << app.trayState().status();
  EXPECT_TRUE(shell.opened.empty());
}

TEST_F(CaptureWorkflowTest, SummaryLine) {
  struct Case {
    selectionStyle selection;
    outputChoice output;
    const char* key;
    const char* line;
  };
  for (const Case& c : {Case{windowMode, saveOnly, "Ctrl+Alt+L", "按窗口  ·  仅保存  ·  Ctrl+Alt+L"},
                        Case{regionMode, copyOnly, "Ctrl+F1", "拖拽框选  ·  仅复制  ·  Ctrl+F1"},
                        Case{windowMode, saveAndCopy, "Ctrl+Shift+A", "按窗口  ·  保存并复制  ·  Ctrl+Shift+A"}}) {
    // The line is built from the settings in force, so the values have to be saved first; a
    // changed draft alone would not do.
    testing::saveInSettingsWindow(app, [&](settings& s) {
      s.Selection = c.selection;
      s.Output = c.output;
      s.ScreenshotKey = c.key;
    });
    EXPECT_EQ(app.captureSummary(), c.line);
  }
}

}  // namespace
}  // namespace scrollcap::app
