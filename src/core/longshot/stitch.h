#pragma once
// Joins the frames of a long screenshot, top of the content first, into one tall picture:
// the static header and footer once, then each body below its overlap with the last.
#include <span>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/image/image.h"
#include "core/longshot/frame_analysis.h"
#include "core/longshot/overlap.h"
#include "core/longshot/seam.h"

namespace scrollcap {

// Said when a scrollcap has no frame to give; the scroll loop says the same.
inline constexpr const char* noFramesText = "没有截取到有效画面";
inline constexpr const char* unequalFramesText = "截取的画面大小不一致";

// What the stitcher decided, for tools and diagnostics.
struct stitchReport {
  int top = 0, bottom = 0;  // header and footer rows
  struct step {
    bool skipped = false;  // the body did not move
    int overlap = 0;       // rows shared with the previous body
    seamKind how = seamKind::none;
    double difference = 0;  // full-resolution mean difference at the seam (0: exact)
  };
  std::vector<step> steps;  // one per frame after the first
};

// All frames of one size. A single frame comes back itself. The long-screenshot stitcher
// (growing_stitch.h) given all frames at once, without a row sink.
[[nodiscard]] Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report = nullptr);

// Frames of a sideways long screenshot, left of the content first: columns fixed at the
// left (frozen panes, a row header) and at the right (a scroll bar, a side panel) kept
// once, each body to the right of its overlap with the last. The frames go through the
// engine turned on their side (rows for columns), so every rule and seam is the same; the
// report's top and bottom are the left and right columns, its overlaps columns.
[[nodiscard]] Result<RgbaImage> stitchFramesSideways(std::span<const RgbaImage> frames,
                                                     stitchReport* report = nullptr);

// The reduced overlap search a seam starts from.
struct overlapEstimator {
  matchFrame (*makeMatch)(const RgbaImage& frame);
  int (*find)(const matchFrame& previous, const matchFrame& next);
};
// stitchFrames with another reduced overlap search (to hold one search to another).
[[nodiscard]] Result<RgbaImage> stitchFramesWith(std::span<const RgbaImage> frames, stitchReport* report,
                                                 overlapEstimator estimator);

// One side's fixed edge (header or footer) over the frames so far: each frame is compared
// with the one before, and the height only shrinks. Frames of one size.
class edgeSide {
 public:
  explicit edgeSide(bool bottom) : bottom_(bottom) {}
  void add(const RgbaImage& frame);
  int rows() const { return rows_; }

 private:
  bool bottom_;
  int rows_ = 0;
  bool started_ = false;
  GrayImage previous_;
};

// Header and footer heights (rows) that stay the same across all neighbouring frames.
std::pair<int, int> commonStaticEdges(std::span<const RgbaImage> frames, int width, int height);
// `bottom` selects the footer side: rows are then counted from the strip's last row up.
int fixedEdgeHeight(const GrayImage& first, const GrayImage& second, bool bottom);
int thinDarkBorder(const GrayImage& first, const GrayImage& second, bool bottom);
int staticEdgeHeight(const GrayImage& first, const GrayImage& second, bool bottom);
// `history`: the views of the last stitched bodies, oldest first.
bool repeatedBody(std::span<const comparisonView> history, const comparisonView& view);
// Which of them `view` repeats: its age (0 for the newest), or −1 for none.
int repeatedBodyAge(std::span<const comparisonView> history, const comparisonView& view);

}  // namespace scrollcap
