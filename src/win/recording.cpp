#include "win/recording.h"

#include "win/gdi_capture.h"
#include "win/mp4_writer.h"

namespace scrollcap::win {

recordingFrame recordingGrab(const selection& choice) {
  if (choice.target) return [target = choice.target] { return captureWindow(target); };
  return [rect = choice.rect]() -> Result<RgbaImage> {
    // The layout is checked on every frame: a monitor unplugged mid-recording ends it.
    if (!rect.empty() && !rect.inside(virtualScreen())) return fail("屏幕布局已变化");
    return captureDesktop(rect);
  };
}

videoResult recordSelection(const StopSignal& ctx, const selection& choice, const std::string& directory,
                            std::int64_t fps, std::function<void(std::chrono::nanoseconds)> progress,
                            std::function<void()> saving) {
  recordingSetup setup;
  setup.ctx = &ctx;
  setup.directory = directory;
  setup.grab = recordingGrab(choice);
  setup.fps = fps;
  setup.limit = recordingLimit;
  setup.progress = std::move(progress);
  setup.saving = std::move(saving);
  setup.openWriter = openVideoWriter;
  return recordVideo(setup);
}

}  // namespace scrollcap::win
