// A capture from its trigger to its notice: the overlay and the grab on a background
// task, every result brought back to the UI thread.
#include <cstdio>
#include <new>
#include <optional>
#include <thread>

#include "app/app_state.h"
#include "core/fs/atomic_write.h"
#include "core/fs/path.h"
#include "core/scope_exit.h"
#include "core/video/nv12.h"

namespace scrollcap::app {
namespace {

constexpr const char* notificationId = "tavrin-screenshot-result";
constexpr const char* recordingNotStarted = "无法开始录屏";
constexpr const char* recordingCancelled = "已取消录屏";

std::string format(const char* pattern, long long number, const std::string& text) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern, number, text.c_str());
  return buffer;
}

// What one run carries from the trigger to its background task.
struct captureRun {
  settings config;  // a copy: settings saved during the run do not change it
  outputChoice output = saveOnly;
  captureMode mode = stillCapture;
  std::string stopHint;
  std::chrono::milliseconds overlayDelay{};
};

// The stages of a capture and the thread each runs on. Every hand-off between the task
// and the UI thread is a dispatch, which waits until the UI thread has run it.
//
//   pick    task  the overlay, until the user has picked a window or a region
//   begin   UI    the run leaves the selecting state and gets its stop function
//   grab    task  the picture: a still grab, or a long screenshot scrolled and stitched
//   edit    task  with the Annotate setting, a screenshot's editor: marks drawn on it, the
//                 way out chosen, or back to pick (the editor's window and message loop
//                 live on this thread, as the overlay's do); a picture pinned there is
//                 pinned on the UI thread and the run ends
//   review  UI    the picture before it goes out: where it can be looked at or changed
//   output  task  the PNG to its file and/or the clipboard
//   notice  UI    the run ends: status line, tray tooltip, notification
//
// A recording goes pick, begin, record (task), notice.

// Pick (task): the overlay; nothing when the user cancelled or the pick failed, which the
// UI thread has then been told.
std::optional<selection> pickStage(appState& app, Shell& shell, CapturePort& screen, const captureRun& run) {
  const std::optional<bool> annotate =
      run.mode == stillCapture ? std::optional<bool>(run.config.Annotate) : std::nullopt;
  auto picked = screen.chooseTarget(run.config.Selection, run.output, run.mode == longCapture, run.stopHint, annotate,
                                    run.config.Magnifier);
  if (picked && !picked->rect.empty()) return *picked;
  shell.dispatch([&] {
    app.finishCapture();
    if (!picked) {
      app.report(run.mode == videoCapture ? recordingNotStarted : "无法开始截图", picked.error().text(), "");
    } else if (run.mode == videoCapture) {
      app.setStatus(recordingCancelled);
    }
  });
  return std::nullopt;
}

// Begin (UI): the overlay is gone; a long screenshot or a recording can now be stopped.
void beginStage(appState& app, const captureRun& run, StopSignal& signal) {
  // A screenshot cannot be stopped.
  app.beginRun(run.mode, run.mode != stillCapture ? signal.canceller() : std::function<void()>());
}

// Record (task): the picked area until stopped; progress and the outcome reach the UI thread.
void recordStage(appState& app, Shell& shell, CapturePort& screen, const captureRun& run, const selection& picked,
                 const StopSignal& ctx) {
  const videoResult result = screen.recordSelection(
      ctx, picked, run.config.Directory, run.config.VideoFPS,
      [&](std::chrono::nanoseconds elapsed) {
        shell.dispatch([&] {
          if (ctx.cancelled()) return;  // a late report must not overwrite "正在保存录像…"
          app.recordingProgress(elapsed, run.stopHint);
        });
      },
      [&] { shell.dispatch([&] { app.markVideoSaving(); }); });
  shell.dispatch([&] { app.finishVideo(result); });
}

// Grab (task): the still picture of the window or the area, or the long screenshot, with
// where on the screen it was taken.
Result<capturedPicture> grabStage(appState& app, Shell& shell, CapturePort& screen, const captureRun& run,
                                  const selection& picked, const StopSignal& ctx) {
  if (run.mode == longCapture) {
    auto shot = screen.collectScrollcap(ctx, picked, run.config.Scroll, [&](scrollcapProgress p) {
      shell.dispatch([&] {
        app.setStatus(p.finish ? std::string("正在生成长图…")
                               : format("长截图 · 已采集 %lld 帧 · %s 停止", p.frames, run.config.ScrollcapKey));
      });
    });
    if (shot) shot->dpi = picked.dpi;  // taller than the screen: it has no place there
    return shot;
  }
  auto still = picked.target ? screen.captureWindow(picked.target) : screen.captureDesktop(picked.rect);
  if (!still) return failed(still);
  const Rect place = picked.target ? picked.target.bounds : picked.rect;
  return capturedPicture{.image = std::move(*still), .place = place, .dpi = picked.dpi};
}

// Edit (task): the editor when the user asked for it. The picture to output and the
// output chosen in the editor, the picture to pin (`pin`), or nothing when the user
// cancelled or went back to picking (`repick`). An editor that cannot open leaves the
// picture as it was taken, with why.
struct editStep {
  std::optional<capturedPicture> picture;
  outputChoice output = saveOnly;
  bool repick = false;
  bool pin = false;
  std::optional<Error> err;
};
editStep editStage(CapturePort& screen, const captureRun& run, const selection& picked, capturedPicture shot) {
  // A screenshot as its pick says (the setting, or E on the overlay); a long screenshot as
  // the setting says.
  const bool annotate = run.mode == stillCapture ? picked.annotate : run.mode == longCapture && run.config.Annotate;
  if (!annotate) return {.picture = std::move(shot), .output = picked.output};
  auto edited = screen.editPicture(shot, picked);
  if (!edited) {
    return {.picture = std::move(shot), .output = picked.output, .err = Error::wrap("无法标注截图: %w", edited.error())};
  }
  using annotate::editorOutcome;
  switch (edited->end) {
    case editorOutcome::cancel:
    case editorOutcome::none: return {};
    case editorOutcome::repick: return {.repick = true};
    case editorOutcome::copy: return {.picture = std::move(edited->picture), .output = copyOnly};
    case editorOutcome::save: return {.picture = std::move(edited->picture), .output = saveOnly};
    case editorOutcome::pin: return {.picture = std::move(edited->picture), .pin = true};
    case editorOutcome::finish: break;
  }
  return {.picture = std::move(edited->picture), .output = edited->output};
}

// Output (task): the picture to its file and/or the clipboard, as the user left the
// choice on the overlay or in the editor (not necessarily the setting).
captureResult outputStage(Shell& shell, const captureRun& run, outputChoice output, const capturedPicture& picture) {
  return outputImage(shell, run.config.Directory, output, run.mode == longCapture, picture);
}

enum class pictureEnd { done, pickAgain };

// The picture's way from the grab to the notice.
pictureEnd pictureStages(appState& app, Shell& shell, CapturePort& screen, const captureRun& run,
                         const selection& picked, const StopSignal& ctx) {
  Result<capturedPicture> shot = grabStage(app, shell, screen, run, picked, ctx);
  if (!shot && shot.error().isCancellation()) {
    shell.dispatch([&] { app.finishCapture(); });  // stopped before anything was taken: no message
    return pictureEnd::done;
  }
  editStep edited;
  if (shot) {
    edited = editStage(screen, run, picked, std::move(*shot));
    if (edited.repick) {
      shell.dispatch([&] { app.pickAgain(); });
      return pictureEnd::pickAgain;
    }
    if (edited.pin) {
      // Nothing goes out: the pin is what the user sees of it.
      shell.dispatch([&] {
        app.finishCapture();
        app.pinPicture(*edited.picture);
      });
      return pictureEnd::done;
    }
  }
  std::optional<capturedPicture> reviewed;
  if (edited.picture) shell.dispatch([&] { reviewed = app.reviewPicture(std::move(*edited.picture)); });
  if (shot && !reviewed) {
    shell.dispatch([&] { app.finishCapture(); });  // the user let the picture go
    return pictureEnd::done;
  }
  captureResult result =
      shot ? outputStage(shell, run, edited.output, *reviewed) : captureResult{.err = std::move(shot.error())};
  result.err = Error::join(std::move(edited.err), std::move(result.err));
  shell.dispatch([&] {
    app.finishCapture();
    app.showResult(result);
  });
  return pictureEnd::done;
}

// The capture's background task, on a thread of its own. It reads only its copy of the
// run; the application state is touched only inside closures dispatched to the UI thread.
void runCapture(appState& app, Shell& shell, CapturePort& screen, const captureRun& run) {
  std::this_thread::sleep_for(run.overlayDelay);
  for (;;) {
    const std::optional<selection> picked = pickStage(app, shell, screen, run);
    if (!picked) return;

    const std::shared_ptr<StopSignal> signal = StopSignal::create();
    // Cancelled on every way out of the task, which releases whoever still holds its cancel
    // function.
    const scopeExit cancel([&] { signal->cancel(); });
    shell.dispatch([&] { beginStage(app, run, *signal); });
    if (run.mode == videoCapture) {
      recordStage(app, shell, screen, run, *picked, *signal);
      return;
    }
    if (pictureStages(app, shell, screen, run, *picked, *signal) == pictureEnd::done) return;
  }
}

}  // namespace

void appState::capture(captureMode mode) {
  if (settings_.recording() != 0) return;  // the keys belong to the recorder
  if (capture_.busy()) {
    if (mode == videoCapture && canStopVideo()) {
      stopVideo();
    } else if (mode == longCapture && capture_.mode() == longCapture) {
      capture_.requestStop();  // the scrollcap ends and stitches what it has
    }
    return;  // a second trigger, a trigger while the overlay is open, another mode
  }
  capture_.start(mode);
  tray_.hidePanel();
  tray_.hideSettings();
  const settings& config = settings_.config();
  captureRun run{config, config.Output, mode, {}};
  if (mode == videoCapture) {
    const bool registered = !config.VideoKey.empty() && shell_.isShortcutRegistered(config.VideoKey);
    run.stopHint = recordingStopHint(config.VideoKey, registered);
    if (!tray_.hasTray() && !registered) {
      // Nothing could stop the recording.
      finishCapture();
      report(recordingNotStarted, "请先设置一个可用的录屏快捷键", "");
      return;
    }
    run.output = videoOutput;
  }
  run.overlayDelay = overlayDelay;
  shell_.runTask(taskKind::capture, [this, run = std::move(run)] {
    try {
      runCapture(*this, shell_, screen_, run);
    } catch (const std::bad_alloc&) {
      // What could not be allocated is gone with the run; the program stays.
      shell_.dispatch([this, mode = run.mode] { abandonCapture(mode, Error::outOfMemory()); });
    }
  });
}

void appState::abandonCapture(captureMode mode, const Error& error) {
  if (mode == videoCapture) {
    finishVideo({.err = error});
  } else {
    finishCapture();
    showResult({.err = error});
  }
}

void appState::beginRun(captureMode mode, std::function<void()> stop) {
  capture_.picked(std::move(stop));
  if (mode == videoCapture) setStatus("正在准备录屏…");
}

void appState::finishCapture() {
  capture_.finish();
  tray_.redrawPanel();
  // Without a tray icon the settings window is the only way back in.
  if (!tray_.hasTray()) showSettings();
}

void appState::showResult(const captureResult& result) {
  if (!result.path.empty()) capture_.keepFile(result.path);
  const bool saved = !result.path.empty();
  std::string title, detail;
  if (saved) {
    title = result.copied ? "已保存并复制" : "已保存文件";
    detail = utf8Path(fsPath(result.path).filename());
  } else if (result.copied) {
    title = "已复制图片";
    detail = "可以直接粘贴到其他应用";
  } else {
    title = "截图完成";
  }
  if (result.err) {
    title = !saved && !result.copied ? std::string("截图未完成") : title + "，部分操作失败";
    detail = result.err->text();
  }
  report(title, detail, result.path);
}

void appState::report(const std::string& title, const std::string& detail, const std::string& path) {
  const std::string line = detail.empty() ? title : title + " · " + detail;
  setStatus(line);
  Notification notice{notificationId, title, detail, {}};
  if (!path.empty()) notice.onClick = [this, path] { revealFile(path); };
  // The shell shows notices on this thread; only the status line says when it could not.
  if (!shell_.showNotification(notice)) setStatus(line + " · 无法发送 Windows 通知");
}

void appState::pickAgain() { capture_.reselect(); }

std::optional<capturedPicture> appState::reviewPicture(capturedPicture picture) {
  // Nothing to look at or change yet: the picture goes straight out.
  return picture;
}

void appState::revealFile(const std::string& path) {
  // Starting the file manager may take a moment: not on the UI thread.
  shell_.runTask(taskKind::shellWork, [this, path] { (void)shell_.revealFile(path); });
}

void appState::openFolder() {
  shell_.runTask(taskKind::shellWork, [this, directory = settings_.config().Directory] {
    Status opened = makeDirectories(directory);
    if (opened) opened = shell_.openPath(directory);
    if (opened) return;
    shell_.dispatch([this, error = opened.error()] { report("无法打开保存目录", error.text(), ""); });
  });
}

std::string recordingStopHint(const std::string& key, bool registered) {
  if (!key.empty() && registered) return "按 " + key + " 结束录屏";
  return "从系统托盘选择「停止录屏」";
}

bool appState::canStopVideo() const {
  return capture_.running(videoCapture) && capture_.stoppable() && !recording_.saving();
}

std::string appState::videoButtonLabel() const {
  if (capture_.running(videoCapture)) return recording_.saving() ? "保存中…" : "停止录屏";
  return "录屏";
}

void appState::recordingProgress(std::chrono::nanoseconds elapsed, const std::string& stopHint) {
  if (elapsed == std::chrono::nanoseconds(0)) tray_.showRecordingIcon(true);
  setStatus("正在录屏 · " + videoTime(elapsed) + " · " + stopHint);
}

void appState::stopVideo() {
  if (!canStopVideo()) return;  // the overlay has Esc; a saving recording is not stopped twice
  capture_.requestStop();
  markVideoSaving();
}

void appState::markVideoSaving() {
  if (!capture_.running(videoCapture) || !recording_.startSaving()) return;  // already saving
  capture_.dropStop();
  tray_.hidePanel();
  setStatus("正在保存录像…");
}

void appState::finishVideo(const videoResult& result) {
  tray_.showRecordingIcon(false);
  finishCapture();
  const bool quitAfterwards = recording_.finish();
  bool quitNow = false;
  if (!result.path.empty()) {
    capture_.keepFile(result.path);
    const std::string text = videoTime(result.duration) + " · " + utf8Path(fsPath(result.path).filename());
    if (result.leftInPlace) {
      // The whole path: the file is not where the user looks for recordings.
      report("录屏已保存在临时文件夹", result.err->text() + " · " + result.path, result.path);
    } else if (result.err) {
      report("录屏提前结束，已保存", result.err->text() + " · " + text, result.path);
    } else {
      report("录屏已保存", text, result.path);
    }
    quitNow = true;
  } else if (result.err && result.err->isCancellation()) {
    setStatus(recordingCancelled);
    quitNow = true;
  } else if (result.err) {
    report("无法完成录屏", result.err->text(), "");
  }
  // After a failure the program stays, so that the message can be read.
  if (quitAfterwards && quitNow) shell_.quit();
}

std::string appState::captureSummary() const {
  const settings& config = settings_.config();
  const std::string selectionLabel = config.Selection == regionMode ? "拖拽框选" : "按窗口";
  return selectionLabel + "  ·  " + outputLabel(config.Output) + "  ·  " + config.ScreenshotKey;
}

}  // namespace scrollcap::app
