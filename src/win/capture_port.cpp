/*
 * Forwards the port's calls to the free functions of the same names in scrollcap::win. On the way
 * a chosen area gets the DPI of its place on the screen, and running out of memory turns into an
 * error value. chooseTarget goes without that memory guard; the other methods run inside it.
 */
#include "win/capture_port.h"

#include <new>
#include <type_traits>

#include "win/dpi.h"
#include "win/editor_window.h"
#include "win/gdi_capture.h"
#include "win/recording.h"
#include "win/scroll_capture.h"
#include "win/selector_window.h"

namespace scrollcap::win {
namespace {

// A picture or a run too large for the memory there is ends as a failure here, at the
// boundary, rather than as an exception that would end the program.
template <class F>
auto withinMemory(F&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    using R = decltype(work());
    // videoResult carries its error in a field, the other results in std::unexpected, so the
    // failure is built in whichever form `work` returns.
    if constexpr (std::is_same_v<R, videoResult>) {
      return videoResult{.err = Error::outOfMemory()};
    } else {
      return R(std::unexpected(Error::outOfMemory()));
    }
  }
}

}  // namespace

Result<selection> Win32Capture::chooseTarget(selectionStyle mode, outputChoice output, bool foreground,
                                             const std::string& videoHint, std::optional<bool> annotate,
                                             bool magnifier) {
  auto picked = win::chooseTarget(mode, output, foreground, videoHint, annotate, magnifier);
  // The DPI is looked up at the middle of the rectangle: x from 100 to 500 asks at 300. A failed
  // pick or an empty rectangle passes through unchanged.
  if (picked && !picked->rect.empty())
    picked->dpi = static_cast<int>(
        monitorDpiAt((picked->rect.x0 + picked->rect.x1) / 2, (picked->rect.y0 + picked->rect.y1) / 2));
  return picked;
}

Result<RgbaImage> Win32Capture::captureWindow(const windowTarget& target) {
  // Without `win::` the name would find this method itself, not the free function.
  return withinMemory([&] { return win::captureWindow(target); });
}

Result<RgbaImage> Win32Capture::captureDesktop(Rect rect) {
  return withinMemory([&] { return win::captureDesktop(rect); });
}

Result<app::editedPicture> Win32Capture::editPicture(const capturedPicture& picture, const selection& picked) {
  return withinMemory([&] { return win::editPicture(picture, picked); });
}

Result<capturedPicture> Win32Capture::collectScrollcap(const StopSignal& ctx, const selection& choice,
                                                       scrollStyle scroll,
                                                       const std::function<void(scrollcapProgress)>& progress) {
  return withinMemory([&] { return win::collectScrollcap(ctx, choice, scroll, progress); });
}

videoResult Win32Capture::recordSelection(const StopSignal& ctx, const selection& choice, const std::string& directory,
                                          std::int64_t fps, std::function<void(std::chrono::nanoseconds)> progress,
                                          std::function<void()> saving) {
  // Capturing by reference and moving the callbacks works because the lambda runs once, before
  // this method returns.
  return withinMemory(
      [&] { return win::recordSelection(ctx, choice, directory, fps, std::move(progress), std::move(saving)); });
}

}  // namespace scrollcap::win
