#pragma once
// A whole long screenshot over the scroll loop's callbacks: which way the frames are
// collected, how they reach the stitcher, and what the run reports. The platform supplies
// the callbacks (grab, scroll, wait, stop) and nothing else.
#include "core/error.h"
#include "core/image/picture.h"
#include "core/longshot/capture_loop.h"

namespace scrollcap {

// Collects the frames (legacyScrollDirection says which way), reports {frames, finish} once
// collection is over, and returns the stitched picture with its PNG. Downwards each frame
// is stitched while the loop waits for the next; upwards the bottom of the content comes
// first, so the frames are kept and given to the same stitcher top first at the end.
[[nodiscard]] Result<capturedPicture> runLongScreenshot(const legacyCaptureInput& io, scrollDirection dir);

}  // namespace scrollcap
