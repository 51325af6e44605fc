#pragma once
// The scroll-and-grab loop of a long screenshot, apart from windows and input: it drives
// five callbacks (grab, scroll, wait, stopped, progress) and decides which frames show
// something new, when the content stopped moving, and when to stop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/image/image.h"
#include "core/settings/settings.h"
#include "core/stop_signal.h"

namespace scrollcap {

struct scrollcapProgress {
  std::int64_t frames = 0;  // accepted so far
  bool finish = false;      // true once, when collection is over and stitching begins
  friend bool operator==(const scrollcapProgress&, const scrollcapProgress&) = default;
};

struct legacyCaptureInput {
  std::function<Result<RgbaImage>()> grab;             // one frame of the selection
  std::function<Status(int notches)> scroll;           // turn the wheel over the target
  std::function<bool(std::chrono::nanoseconds)> wait;  // false: the run must stop
  std::function<bool()> stopped;                       // true: the run must stop
  std::function<void(scrollcapProgress)> progress;
};

inline constexpr int smallestScrollcapSide = 120;
inline constexpr int mostScrollcapFrames = 60;
inline constexpr int scrollcapHistory = 4;
inline constexpr int wheelStepNotches = 7;
inline constexpr std::chrono::milliseconds stepWait{350};
inline constexpr std::chrono::milliseconds firstSettle{250};
inline constexpr std::chrono::milliseconds loopSettle{100};
inline constexpr std::chrono::milliseconds stopKeyRelease{1500};
inline constexpr std::chrono::milliseconds stopKeyPoll{40};
// In the manual modes a frame is taken only when a second grab this much later agrees
// with it; a window still repainting after the user's scroll shows some old rows.
inline constexpr std::chrono::milliseconds settleGap{60};
// Grabs after the first that may be spent waiting for a window to settle; content that
// keeps changing in a part of the window (an animation) is then taken as it is, a window
// that keeps scrolling waits for the next pass.
inline constexpr int mostSettleGrabs = 6;

// The accepted frames, top of the content first.
Result<std::vector<RgbaImage>> captureLegacyFrames(const legacyCaptureInput& input, bool up, bool manual);
// The same loop handing each accepted frame to `accepted` as it is accepted, in the order
// grabbed (the bottom of the content first when `up`), instead of keeping them; returns
// how many there were.
Result<int> captureLegacyFramesInto(const legacyCaptureInput& input, bool up, bool manual,
                                    const std::function<void(const RgbaImage&)>& accepted);

struct scrollDirection {
  bool up = false;      // collect from the bottom upwards
  bool manual = false;  // the user scrolls by hand
  friend bool operator==(const scrollDirection&, const scrollDirection&) = default;
};
// Modes 0 to 3 from the setting; mode 4 scrolls upwards in chat windows, by title.
scrollDirection legacyScrollDirection(scrollStyle setting, std::string_view title);

// True when two grabs of one place show the same picture, but for what a blinking caret
// changes: pixels within a few columns. One changed character of a line already differs.
bool settledFrames(const RgbaImage& first, const RgbaImage& second);
// Where two grabs of one place differ: the smallest rectangle holding every changed pixel,
// empty when they agree.
Rect changedArea(const RgbaImage& first, const RgbaImage& second);

// True when `delay` passed, false when `ctx` was cancelled first.
bool waitContext(const StopSignal& ctx, std::chrono::nanoseconds delay);

}  // namespace scrollcap
