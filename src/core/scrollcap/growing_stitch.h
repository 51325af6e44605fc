#pragma once
// Stitches a long screenshot while its frames arrive, top of the content first, and
// compresses the picture's PNG as its rows become final, so that little is left to do when
// the last frame is in. The result is the same picture, pixel for pixel, as stitchFrames of
// all the frames: when a later frame shows that the header or footer is not what the
// earlier ones suggested, the work so far is done again.
#include <cstddef>
#include <memory>

#include "core/error.h"
#include "core/image/image.h"
#include "core/image/picture.h"
#include "core/image/png.h"
#include "core/scrollcap/stitch.h"

namespace scrollcap {

class growingStitch {
 public:
  // `mostFrames`: the most frames the run may add; room for the picture is reserved.
  // `pngThreads`: most threads to compress with (0: as the CPU has).
  explicit growingStitch(int mostFrames, unsigned pngThreads = 0);
  ~growingStitch();
  growingStitch(const growingStitch&) = delete;
  growingStitch& operator=(const growingStitch&) = delete;

  // The next frame, below the ones before. A frame of another size than the first fails,
  // and so do any later calls.
  [[nodiscard]] Status add(RgbaImage frame);
  [[nodiscard]] Result<capturedPicture> finish(stitchReport* report = nullptr);
  std::size_t frames() const;
  // What the frames no longer worked on take, packed.
  std::size_t packedBytes() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// A growingStitch on a thread of its own: add() hands the frame over and returns at once,
// so the scroll loop's waits are where the work gets done.
class backgroundStitch {
 public:
  explicit backgroundStitch(int mostFrames);
  // Stops the work (frames not yet taken are dropped) and waits for the thread.
  ~backgroundStitch();
  backgroundStitch(const backgroundStitch&) = delete;
  backgroundStitch& operator=(const backgroundStitch&) = delete;

  void add(RgbaImage frame);
  // Waits for the frames handed over, then finishes the picture here.
  [[nodiscard]] Result<capturedPicture> finish(stitchReport* report = nullptr);

 private:
  struct worker;
  std::unique_ptr<worker> w_;
};

}  // namespace scrollcap
