/*
 * These tests drive one `appState` over a fake shell and a fake capture, and read back the texts
 * and icon the user would see while recording. A recording starts with `capture(videoCapture)`;
 * `runTasks()` then runs the queued work, and the fake's `duringOverlay` and `duringRecording`
 * hooks let a test look at the app, or act on it, in the middle of the flow. Those hooks and the
 * `recorded` result have to be set before the capture starts. The later tests cover how a
 * recording ends, which way of stopping it is offered, and overlays that lead to no recording.
 */
#include <gtest/gtest.h>

#include "../core/temp_dir.h"
#include "app/app_state.h"
#include "app_fixture.h"
#include "fake_capture.h"
#include "fake_shell.h"

namespace scrollcap::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeCapture;
using testing::FakeShell;

class RecordingControlTest : public scrollcap::testing::TempDirTest {
 protected:
  // The fixture's app already exists when this runs, so the settings it depends on are put in
  // place before `ready()`. The zero delay spares each test the wait before the overlay, and the
  // preset pick answers the overlay with a 320×240 area unless a test replaces it.
  void SetUp() override {
    TempDirTest::SetUp();
    app.overlayDelay = 0ms;
    app.subscribe();
    shell.downloads = path("videos");  // the default save directory
    app.ready();
    screen.pick = selection{{0, 0, 320, 240}, {}, videoOutput};
  }
  // A snapshot of what the user sees at one moment, so that a whole recording can be compared as a
  // list of such moments.
  struct phase {
    std::string status, button, menu;
    bool red;
  };
  // `red` is worked out by comparing the image the tray shows with the app's recording icon, so it
  // tells what reached the shell rather than what state the app believes it is in.
  phase now() const {
    return {app.trayState().status(), app.videoButtonLabel(), app.videoMenuLabel(),
            shell.tray->image == app.trayState().recordingIcon()};
  }

  FakeShell shell;
  FakeCapture screen;
  // Declared after the fakes because it is built from them: members are constructed in this order
  // and destroyed in reverse, so the app goes before the shell and screen.
  appState app{shell, screen};
};

TEST_F(RecordingControlTest, PhasesOfARecordingStoppedByItsShortcut) {
  std::vector<phase> seen;
  screen.duringOverlay = [&] {
    seen.push_back(now());
    app.capture(videoCapture);  // the shortcut during the countdown does nothing
  };
  screen.duringRecording = [&](const StopSignal& ctx, auto& progress, auto& saving) {
    seen.push_back(now());  // preparing
    progress(0ns);
    seen.push_back(now());
    progress(7s);
    seen.push_back(now());
    // A failed assertion here leaves only the lambda, not the test. The snapshots would then
    // number four instead of six, which the size check further down reports.
    ASSERT_TRUE(shell.pressShortcut("Ctrl+Alt+R"));  // stop
    EXPECT_TRUE(ctx.cancelled());
    seen.push_back(now());
    // Once stopping has begun, neither a progress report nor a second saving call may bring back
    // the running time, so the last two snapshots are expected to be equal.
    progress(8s);  // a late report
    saving();      // the recorder's own saving call: already saving
    seen.push_back(now());
  };
  // The 400 ms show that the notice drops the fraction of a second: 8.4 s is reported as 00:08.
  screen.recorded = {utf8Path(fsPath(path("videos")) / "recording-1.mp4"), 8s + 400ms, std::nullopt};
  app.capture(videoCapture);
  shell.runTasks();

  ASSERT_EQ(screen.overlays.size(), 1u);
  EXPECT_EQ(screen.overlays[0].output, videoOutput);
  EXPECT_EQ(screen.overlays[0].hint, "按 Ctrl+Alt+R 结束录屏");
  ASSERT_EQ(screen.recordings.size(), 1u);
  EXPECT_EQ(screen.recordings[0].fps, app.settingsState().config().VideoFPS);
  // One row for each `push_back` above, in order. The icon turns red with the first progress
  // report, not while preparing, and stays red while saving.
  const std::vector<phase> want = {
      {"就绪", "录屏", "录屏 (Ctrl+Alt+R)", false},
      {"正在准备录屏…", "停止录屏", "停止录屏", false},
      {"正在录屏 · 00:00 · 按 Ctrl+Alt+R 结束录屏", "停止录屏", "停止录屏", true},
      {"正在录屏 · 00:07 · 按 Ctrl+Alt+R 结束录屏", "停止录屏", "停止录屏", true},
      {"正在保存录像…", "保存中…", "保存中…", true},
      {"正在保存录像…", "保存中…", "保存中…", true},
  };
  // Must be an assertion that ends the test, since the loop below indexes `seen` by the length of
  // `want`.
  ASSERT_EQ(seen.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].status, want[i].status);
    EXPECT_EQ(seen[i].button, want[i].button);
    EXPECT_EQ(seen[i].menu, want[i].menu);
    EXPECT_EQ(seen[i].red, want[i].red);
  }
  EXPECT_EQ(app.trayState().status(), "录屏已保存 · 00:08 · recording-1.mp4");
  EXPECT_EQ(app.captureState().lastFile(), screen.recorded.path);
  EXPECT_FALSE(now().red);
  EXPECT_EQ(app.videoButtonLabel(), "录屏");
  EXPECT_FALSE(app.captureState().busy());
}

TEST_F(RecordingControlTest, EndingsAndTheirNotices) {
  // `result` is what the fake recorder returns: file, length, error and, in one case, a flag for a
  // file left in its temporary place. An error together with a file still counts as saved, as with
  // 75 s giving 01:15 plus the reason. The file left behind is named by its full path, as it is
  // not in the save directory.
  struct Case {
    const char* label;
    videoResult result;
    std::string status;
    bool quitAfter;  // a quit was requested during the recording
    int quits;
  };
  const std::string file = utf8Path(fsPath(path("videos")) / "recording-2.mp4");
  // clang-format off
  const Case cases[] = {
      {"the five-minute limit", {file, 300s, std::nullopt}, "录屏已保存 · 05:00 · recording-2.mp4", false, 0},
      {"an early end", {file, 75s, Error("录制窗口的尺寸已变化")},
       "录屏提前结束，已保存 · 录制窗口的尺寸已变化 · 01:15 · recording-2.mp4", false, 0},
      {"cancelled before the first frame", {"", 0s, Error::cancellation()}, "已取消录屏", false, 0},
      {"failed", {"", 0s, Error("创建 MP4 文件失败（0x80070057）")}, "无法完成录屏 · 创建 MP4 文件失败（0x80070057）", false,
       0},
      {"quit during the recording: saved, then quit", {file, 9s, std::nullopt}, "录屏已保存 · 00:09 · recording-2.mp4",
       true, 1},
      {"quit during the recording: cancelled, then quit", {"", 0s, Error::cancellation()}, "已取消录屏", true, 1},
      {"finished but not moved into place: kept where it is",
       {path("videos/.tavrin-recording-7/recording.mp4"), 12s, Error("无法移到保存目录（rename: Permission denied）"), true},
       "录屏已保存在临时文件夹 · 无法移到保存目录（rename: Permission denied） · " +
           path("videos/.tavrin-recording-7/recording.mp4"),
       false, 0},
      {"quit during the recording: failed, stays up", {"", 0s, Error("编码视频帧失败（0x80004005）")},
       "无法完成录屏 · 编码视频帧失败（0x80004005）", true, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share the fixture's shell and app, so the count starts again for each one;
    // anything else left over from one case would show up in the next.
    shell.quitRequests = 0;
    screen.recorded = c.result;
    screen.duringRecording = [&](const StopSignal&, auto& progress, auto&) {
      progress(0ns);
      if (c.quitAfter) {
        EXPECT_FALSE(shell.fireQuit()) << "the quit waits for the recording";
        EXPECT_EQ(app.trayState().status(), "正在保存录像…");
      }
    };
    app.capture(videoCapture);
    shell.runTasks();
    EXPECT_EQ(app.trayState().status(), c.status);
    EXPECT_FALSE(now().red) << "the tray icon is back to normal";
    // The pending quit has to be dropped even when the recording failed and the app stays up;
    // otherwise a later recording would end the program.
    EXPECT_FALSE(app.recordingState().quitWhenSaved());
    EXPECT_EQ(shell.quitRequests, c.quits);
    EXPECT_FALSE(app.captureState().busy());
  }
}

TEST_F(RecordingControlTest, HowARecordingCanBeStopped) {
  // A recording may start only if there is a way to stop it: a registered shortcut or the tray.
  // `keyHeldElsewhere` makes registration fail although the key is set.
  struct Case {
    const char* label;
    bool tray;
    std::string key;
    bool keyHeldElsewhere;
    bool starts;
    std::string hint;
  };
  // clang-format off
  const Case cases[] = {
      {"tray and shortcut: the shortcut", true, "Ctrl+Alt+R", false, true, "按 Ctrl+Alt+R 结束录屏"},
      {"tray, no shortcut", true, "", false, true, "从系统托盘选择「停止录屏」"},
      {"tray, shortcut taken", true, "Ctrl+Alt+R", true, true, "从系统托盘选择「停止录屏」"},
      {"no tray, shortcut registered", false, "Ctrl+Alt+R", false, true, "按 Ctrl+Alt+R 结束录屏"},
      {"no tray, no shortcut: refused", false, "", false, false, ""},
      {"no tray, shortcut taken: refused", false, "Ctrl+Alt+R", true, false, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell s;
    s.trayFails = !c.tray;
    if (c.keyHeldElsewhere) s.heldElsewhere = {"Ctrl+Alt+R"};
    FakeCapture fake;
    appState a(s, fake);
    a.overlayDelay = 0ms;
    // A directory for each case keeps the key saved by one from being loaded by the next.
    s.configDir = path(std::string("cfg-") + c.label);
    a.ready();
    testing::saveInSettingsWindow(a, [&](settings& edited) { edited.VideoKey = c.key; });
    a.capture(videoCapture);
    s.runTasks();
    if (c.starts) {
      ASSERT_EQ(fake.overlays.size(), 1u);
      EXPECT_EQ(fake.overlays[0].hint, c.hint);
    } else {
      EXPECT_TRUE(fake.overlays.empty());
      EXPECT_EQ(a.trayState().status(), "无法开始录屏 · 请先设置一个可用的录屏快捷键");
      EXPECT_FALSE(a.captureState().busy());
    }
  }
  EXPECT_EQ(recordingStopHint("Ctrl+Alt+R", true), "按 Ctrl+Alt+R 结束录屏");
  EXPECT_EQ(recordingStopHint("Ctrl+Alt+R", false), "从系统托盘选择「停止录屏」");
  // With no key the second argument makes no difference: there is nothing to press, so the hint
  // falls back to the tray.
  EXPECT_EQ(recordingStopHint("", true), "从系统托盘选择「停止录屏」");
}

TEST_F(RecordingControlTest, CancelledOverlayOrOverlayError) {
  // An empty selection stands for a cancelled overlay and an error for a failed one. They get
  // different notices, and neither may reach the recorder, which the last check confirms for both.
  screen.pick = selection{};
  app.capture(videoCapture);
  shell.runTasks();
  EXPECT_EQ(app.trayState().status(), "已取消录屏");
  screen.pick = fail("录制范围太小，至少需要 32×32 像素");
  app.capture(videoCapture);
  shell.runTasks();
  EXPECT_EQ(app.trayState().status(), "无法开始录屏 · 录制范围太小，至少需要 32×32 像素");
  EXPECT_TRUE(screen.recordings.empty());
}

}  // namespace
}  // namespace scrollcap::app
