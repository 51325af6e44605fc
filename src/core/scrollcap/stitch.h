#pragma once
// Joins the frames of a long screenshot, top of the content first, into one tall picture:
// the static header and footer once, then each body below its overlap with the last.
#include <span>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/image/image.h"
#include "core/scrollcap/frame_analysis.h"

namespace scrollcap {

// Said when a scrollcap has no frame to give; the scroll loop says the same.
inline constexpr const char* noFramesText = "没有截取到有效画面";
inline constexpr const char* unequalFramesText = "截取的画面大小不一致";

// What the stitcher decided, for tools and diagnostics.
struct stitchReport {
  int top = 0, bottom = 0;  // header and footer rows
  struct step {
    bool skipped = false;  // the body repeated a recent one
    int overlap = 0;       // rows shared with the previous body
  };
  std::vector<step> steps;  // one per frame after the first
};

// All frames of one size. A single frame comes back itself.
Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report = nullptr);

// Header and footer heights (rows) that stay the same across all neighbouring frames.
std::pair<int, int> commonStaticEdges(std::span<const RgbaImage> frames, int width, int height);
// `bottom` selects the footer side: rows are then counted from the strip's last row up.
int fixedEdgeHeight(const GrayImage& first, const GrayImage& second, bool bottom);
int thinDarkBorder(const GrayImage& first, const GrayImage& second, bool bottom);
int staticEdgeHeight(const GrayImage& first, const GrayImage& second, bool bottom);
// `history`: the views of the last stitched bodies, oldest first.
bool repeatedBody(std::span<const comparisonView> history, const comparisonView& view);
int innerSeamDepth(int overlap, int previousRows);

// stitchFrames in plain loops on reference:: overlap search, which the one above must match
// exactly; for tests and the benchmark only.
namespace reference {
Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report = nullptr);
}  // namespace reference

}  // namespace scrollcap
