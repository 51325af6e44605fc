/*
 * Declares the app::CapturePort that works on the Windows screen. It has no fields, so what one
 * step hands to the next, such as the selection from chooseTarget, travels through the caller.
 */
#pragma once
// The capture port over the real screen: the overlay, GDI grabs, the long screenshot.
#include "app/capture_port.h"

namespace scrollcap::win {

class Win32Capture final : public app::CapturePort {
 public:
  // A successful pick with a non-empty rectangle also has its `dpi` filled in.
  Result<selection> chooseTarget(selectionStyle mode, outputChoice output, bool foreground,
                                 const std::string& videoHint, std::optional<bool> annotate,
                                 bool magnifier) override;
  Result<RgbaImage> captureWindow(const windowTarget& target) override;
  Result<RgbaImage> captureDesktop(Rect rect) override;
  Result<app::editedPicture> editPicture(const capturedPicture& picture, const selection& picked) override;
  Result<capturedPicture> collectScrollcap(const StopSignal& ctx, const selection& choice, scrollStyle scroll,
                                           const std::function<void(scrollcapProgress)>& progress) override;
  // Running out of memory is reported in the result's `err` field, not as an unexpected value.
  videoResult recordSelection(const StopSignal& ctx, const selection& choice, const std::string& directory,
                              std::int64_t fps, std::function<void(std::chrono::nanoseconds)> progress,
                              std::function<void()> saving) override;
};

}  // namespace scrollcap::win
