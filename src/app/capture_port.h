#pragma once
// What the capture workflow needs from the screen: the selection overlay, the two grabs
// and the long screenshot. The Win32 implementation lives in src/win; tests use a fake.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/annotate/editor.h"
#include "core/error.h"
#include "core/image/image.h"
#include "core/longshot/capture_loop.h"
#include "core/image/picture.h"
#include "core/selection/selector.h"
#include "core/stop_signal.h"
#include "core/video/recorder.h"

namespace scrollcap::app {

// What the user did with a picture in the editor: `picture` is what goes out (the marks in
// its pixels) when `end` is finish, copy or save; `output` is the choice it was left at
// (keys 1/2/3 change it there too), which finish follows.
struct editedPicture {
  annotate::editorOutcome end = annotate::editorOutcome::finish;
  capturedPicture picture;
  outputChoice output = saveOnly;
};

class CapturePort {
 public:
  virtual ~CapturePort() = default;
  // Blocks until the overlay is gone; an empty rectangle without an error is a cancel.
  // `annotate`, for a screenshot: whether its editor is on at first (the overlay can turn it
  // on or off for this picture); none where there is no editor. `magnifier`: the pixels
  // around the pointer enlarged, with their colour.
  virtual Result<selection> chooseTarget(selectionStyle mode, outputChoice output, bool foreground,
                                         const std::string& videoHint, std::optional<bool> annotate,
                                         bool magnifier) = 0;
  virtual Result<RgbaImage> captureWindow(const windowTarget& target) = 0;
  virtual Result<RgbaImage> captureDesktop(Rect rect) = 0;
  // The editor on a still picture taken at `picked`: blocks until the user sends it out,
  // cancels or goes back to picking. Its window and message loop are on the calling thread.
  virtual Result<editedPicture> editPicture(const capturedPicture& picture, const selection& picked) = 0;
  virtual Result<capturedPicture> collectScrollcap(const StopSignal& ctx, const selection& choice, scrollStyle scroll,
                                                   const std::function<void(scrollcapProgress)>& progress) = 0;
  // Records the pick into `directory` until `ctx` is cancelled, five minutes pass or a
  // frame cannot be grabbed; `progress` gets 0 at the first frame, then about once a
  // second; `saving` is called once before the file is completed.
  virtual videoResult recordSelection(const StopSignal& ctx, const selection& choice, const std::string& directory,
                                      std::int64_t fps, std::function<void(std::chrono::nanoseconds)> progress,
                                      std::function<void()> saving) = 0;
};

}  // namespace scrollcap::app
