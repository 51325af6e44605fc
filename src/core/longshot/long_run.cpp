#include "core/longshot/long_run.h"

#include <vector>

#include "core/longshot/growing_stitch.h"

namespace scrollcap {

Result<capturedPicture> runLongScreenshot(const legacyCaptureInput& io, scrollDirection dir) {
  if (dir.up) {
    auto frames = captureLegacyFrames(io, true, dir.manual);  // top first
    if (!frames) return failed(frames);
    io.progress({static_cast<std::int64_t>(frames->size()), true});
    // The frames are held here until the end anyway: packing them would only cost time.
    growingStitch stitch(static_cast<int>(frames->size()), {.packFrames = false});
    for (RgbaImage& frame : *frames)
      if (auto added = stitch.add(std::move(frame)); !added) return failed(added);
    return stitch.finish();
  }
  backgroundStitch stitch(mostScrollcapFrames);
  auto count = captureLegacyFramesInto(io, false, dir.manual, [&](const RgbaImage& frame) { stitch.add(frame); });
  if (!count) return failed(count);
  io.progress({*count, true});
  return stitch.finish();
}

}  // namespace scrollcap
