#pragma once
// A long screenshot of a selection: bring its window to the front, then grab, compare,
// turn the wheel (or let the user scroll), wait, and stitch what was collected.
#include <cstdint>
#include <functional>

#include "core/error.h"
#include "core/image/image.h"
#include "core/longshot/capture_loop.h"
#include "core/longshot/growing_stitch.h"
#include "core/selection/selector.h"
#include "core/stop_signal.h"

namespace scrollcap::win {

// The stitched picture (with its PNG when it was made while scrolling), or an error; a run
// stopped before its first frame returns the cancellation error. `progress` is called on
// this thread.
Result<capturedPicture> collectScrollcap(const StopSignal& ctx, const selection& choice, scrollStyle scroll,
                                         const std::function<void(scrollcapProgress)>& progress);

// Masks for GetAsyncKeyState: held now, or held now or pressed since the last query.
inline constexpr int keyHeld = 0x8000;
inline constexpr int keyHeldOrPressed = 0x8001;

// Whether Enter or a mouse button matches `mask`; all three are asked every time, which
// also clears their "pressed since" records.
bool legacyStopKeyPressed(int mask);
// Waits up to 1.5 s for the stop keys to be released; false when `ctx` was cancelled.
bool releaseLegacyStopKeys(const StopSignal& ctx);

}  // namespace scrollcap::win
