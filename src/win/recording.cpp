#include "win/recording.h"

#include "win/gdi_capture.h"
#include "win/mp4_writer.h"
#include "win/screen_procs.h"

namespace scrollcap::win {
namespace {

// Timed waits sleep in steps of the system timer, 15.6 ms unless a program asks for
// better, which makes 30 and 60 frames a second uneven. Asked for only while a recording
// runs: a finer timer costs the whole system power.
class preciseTimer {
 public:
  preciseTimer() {
    // Windows 11 ignores the request for a process without visible windows (ours, while
    // recording) unless the process says the resolution matters to it.
    using setInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    if (auto set = reinterpret_cast<setInformation>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation")))) {
      PROCESS_POWER_THROTTLING_STATE state{};
      state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
      state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
      state.StateMask = 0;  // do not ignore it
      set(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
    }
    asked_ = procs().timerPrecision(1) == TIMERR_NOERROR;
  }
  preciseTimer(const preciseTimer&) = delete;
  preciseTimer& operator=(const preciseTimer&) = delete;
  ~preciseTimer() {
    if (asked_) procs().timerPrecisionEnd(1);
  }

 private:
  bool asked_ = false;
};

}  // namespace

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
  const preciseTimer pace;
  return recordVideo(setup);
}

}  // namespace scrollcap::win
