// The stitcher on the reference overlap search: the yardstick the faster overlap search is
// tested against through whole stitches (same pixels, same report) and timed against in the
// benchmark.
#include "reference/stitch_reference.h"

#include "reference/overlap_reference.h"

namespace scrollcap::reference {

Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report) {
  return stitchFramesWith(frames, report, {&reference::makeMatchFrame, &reference::findLegacyOverlap});
}

}  // namespace scrollcap::reference
