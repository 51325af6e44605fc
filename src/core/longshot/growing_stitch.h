#pragma once
// The long-screenshot stitcher. Frames come in one at a time, top of the content first;
// each is placed as soon as what it depends on is known, and the picture's rows go to a row
// sink (the PNG made on the way, by default) as they become final, so that little is left
// to do when the last frame is in. When a later frame shows that the header or footer is
// not what the earlier ones suggested, the work so far is done again: the picture is the
// same, pixel for pixel, however many frames had arrived when it was asked for.
#include <cstddef>
#include <functional>
#include <memory>

#include "core/error.h"
#include "core/image/image.h"
#include "core/image/picture.h"
#include "core/image/row_sink.h"
#include "core/longshot/overlap.h"
#include "core/longshot/stitch.h"

namespace scrollcap {

// Makes the sink for a picture `width` wide; called again when the picture starts over.
using rowSinkMaker = std::function<std::unique_ptr<rowSink>(int width)>;

struct stitchOptions {
  // Where the picture's final rows go; null: nowhere, the picture alone is made.
  rowSinkMaker sink = [](int width) { return pngRowSink(width); };
  // Frames whose rows are in the picture may be packed (pack(), and while the frames are
  // worked through again), so that a long run holds little more than its picture.
  // Pointless when the caller keeps the frames.
  bool packFrames = true;
  // The reduced overlap search each seam starts from.
  overlapEstimator estimator{&makeMatchFrame, &findLegacyOverlap};
};

class growingStitch {
 public:
  // `mostFrames`: the most frames the run may add; room for the picture is reserved.
  explicit growingStitch(int mostFrames, stitchOptions options = {});
  ~growingStitch();
  growingStitch(const growingStitch&) = delete;
  growingStitch& operator=(const growingStitch&) = delete;

  // The next frame, below the ones before. A frame of another size than the first fails,
  // and so do any later calls.
  [[nodiscard]] Status add(RgbaImage frame);
  // Packs the frames whose rows are in the picture and lets go of those no decision still
  // reads as they are: for the time between frames, not for the way to the picture.
  // Throws std::bad_alloc when memory runs out.
  void pack();
  // Works ahead on the picture's end as it would be were no frame to follow, so that finish
  // has little left to do: for the time between frames. Throws std::bad_alloc when memory
  // runs out; what was done ahead is then dropped.
  void ahead();
  // The picture of the frames added: a single frame is the picture itself. With a sink,
  // what the sink made goes with it.
  [[nodiscard]] Result<capturedPicture> finish(stitchReport* report = nullptr);
  std::size_t frames() const;
  // What the frames no longer worked on take, packed.
  std::size_t packedBytes() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// A growingStitch on a thread of its own: add() hands the frame over and returns at once,
// so the scroll loop's waits are where the work gets done; frames are packed there too,
// when no frame is waiting.
class backgroundStitch {
 public:
  explicit backgroundStitch(int mostFrames, stitchOptions options = {});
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
