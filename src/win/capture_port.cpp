#include "win/capture_port.h"

#include "win/gdi_capture.h"
#include "win/recording.h"
#include "win/scroll_capture.h"
#include "win/selector_window.h"

namespace scrollcap::win {

Result<selection> Win32Capture::chooseTarget(std::int64_t mode, std::int64_t output, bool foreground,
                                             const std::string& videoHint) {
  return win::chooseTarget(mode, output, foreground, videoHint);
}

Result<RgbaImage> Win32Capture::captureWindow(const windowTarget& target) { return win::captureWindow(target); }

Result<RgbaImage> Win32Capture::captureDesktop(Rect rect) { return win::captureDesktop(rect); }

Result<RgbaImage> Win32Capture::collectScrollcap(const StopSignal& ctx, const selection& choice, std::int64_t scroll,
                                                 const std::function<void(scrollcapProgress)>& progress) {
  return win::collectScrollcap(ctx, choice, scroll, progress);
}

videoResult Win32Capture::recordSelection(const StopSignal& ctx, const selection& choice, const std::string& directory,
                                          std::int64_t fps, std::function<void(std::chrono::nanoseconds)> progress,
                                          std::function<void()> saving) {
  return win::recordSelection(ctx, choice, directory, fps, std::move(progress), std::move(saving));
}

}  // namespace scrollcap::win
