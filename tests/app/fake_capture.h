#pragma once
// A scripted screen: the overlay's answer, the grabs and the long screenshot are set by
// the test, and a hook runs inside each call, where a user could act meanwhile.
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "app/capture_port.h"
#include "fake_shell.h"

namespace scrollcap::app::testing {

class FakeCapture final : public CapturePort {
 public:
  Result<selection> chooseTarget(selectionStyle mode, outputChoice output, bool foreground,
                                 const std::string& videoHint, std::optional<bool> annotate,
                                 bool magnifier) override {
    guard->notOnUi("chooseTarget");
    overlays.push_back({mode, output, foreground, videoHint, annotate, magnifier});
    if (duringOverlay) duringOverlay();
    Result<selection> picked = pick;
    // The editor as the overlay leaves it: as it opened, or turned over by E.
    if (picked) picked->annotate = annotate.value_or(false) != pressE && annotate.has_value();
    return picked;
  }
  Result<RgbaImage> captureWindow(const windowTarget& target) override {
    guard->notOnUi("captureWindow");
    grabbedWindows.push_back(target);
    if (duringGrab) duringGrab();
    return shot;
  }
  Result<RgbaImage> captureDesktop(Rect rect) override {
    guard->notOnUi("captureDesktop");
    grabbedRects.push_back(rect);
    if (outOfMemory) throw std::bad_alloc();
    if (duringGrab) duringGrab();
    return shot;
  }
  Result<editedPicture> editPicture(const capturedPicture& picture, const selection& picked) override {
    guard->notOnUi("editPicture");
    edits.push_back({picture.image.width(), picture.image.height(), picture.place, picked});
    if (duringEdit) duringEdit();
    if (editAnswers.empty()) return editedPicture{annotate::editorOutcome::finish, picture, picked.output};
    Result<editedPicture> answer = std::move(editAnswers.front());
    editAnswers.erase(editAnswers.begin());
    return answer;
  }
  Result<capturedPicture> collectScrollcap(const StopSignal& ctx, const selection& choice, scrollStyle scroll,
                                           const std::function<void(scrollcapProgress)>& progress) override {
    guard->notOnUi("collectScrollcap");
    scrollRuns.push_back({choice, scroll});
    if (outOfMemory) throw std::bad_alloc();
    for (const scrollcapProgress& p : reports) {
      progress(p);
      if (duringScrollcap) duringScrollcap(p);
      if (ctx.cancelled()) {
        stoppedAt = p.frames;
        break;
      }
    }
    if (ctx.cancelled() && stopsBeforeFirstFrame) return fail(Error::cancellation());
    if (!shot) return failed(shot);
    return capturedPicture{.image = *shot, .png = longPng};
  }

  videoResult recordSelection(const StopSignal& ctx, const selection& choice, const std::string& directory,
                              std::int64_t fps, std::function<void(std::chrono::nanoseconds)> progress,
                              std::function<void()> saving) override {
    guard->notOnUi("recordSelection");
    recordings.push_back({choice, directory, fps});
    if (outOfMemory) throw std::bad_alloc();
    if (duringRecording) duringRecording(ctx, progress, saving);
    return recorded;
  }

  struct recording {
    selection choice;
    std::string directory;
    std::int64_t fps;
  };

  struct overlay {
    selectionStyle mode;
    outputChoice output;
    bool foreground;
    std::string hint;
    std::optional<bool> annotate;
    bool magnifier;
  };
  struct edit {
    int width, height;
    Rect place;
    selection picked;
  };
  struct scrollRun {
    selection choice;
    scrollStyle scroll;
  };

  // Set by tests.
  // The shell's, for a shell whose tasks run on threads: the grabs must not be on the UI thread.
  std::shared_ptr<const threadGuard> guard = std::make_shared<threadGuard>();
  Result<selection> pick = selection{};
  bool pressE = false;  // the user turns the editor over on the overlay
  Result<RgbaImage> shot = RgbaImage(4, 3);
  std::shared_ptr<const pngParts> longPng;  // the long screenshot's PNG made while scrolling, if any
  std::vector<scrollcapProgress> reports;   // what the long screenshot reports, in order
  bool stopsBeforeFirstFrame = false;
  // A large allocation fails inside the grab, the long screenshot or the recording, as
  // std::bad_alloc from code that does not expect it.
  bool outOfMemory = false;
  std::function<void()> duringOverlay;
  std::function<void()> duringGrab;  // a still grab
  // The editor's answers in turn; when none is left it sends the picture out unchanged.
  std::vector<Result<editedPicture>> editAnswers;
  std::function<void()> duringEdit;
  std::function<void(const scrollcapProgress&)> duringScrollcap;
  // The recording as the test steps it: progress reports, a stop, the saving call.
  std::function<void(const StopSignal&, const std::function<void(std::chrono::nanoseconds)>&,
                     const std::function<void()>&)>
      duringRecording;
  videoResult recorded;

  // Observed.
  std::vector<overlay> overlays;
  std::vector<windowTarget> grabbedWindows;
  std::vector<Rect> grabbedRects;
  std::vector<edit> edits;
  std::vector<scrollRun> scrollRuns;
  std::optional<std::int64_t> stoppedAt;
  std::vector<recording> recordings;
};

}  // namespace scrollcap::app::testing
