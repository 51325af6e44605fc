/*
 * Measures how many rows at the top and bottom of a run of frames stay fixed, recognises a body
 * seen shortly before, and joins frames into one picture. Fixed edges are measured on gray strips:
 * edgeSide passes each consecutive pair to fixedEdgeHeight, which looks for a thin dark border
 * before it compares rows in general. The stitching functions all end in stitchFramesWith, which
 * feeds the frames in order to a growingStitch; the sideways one transposes the frames first and
 * the result afterwards.
 */
#include "core/longshot/stitch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/longshot/growing_stitch.h"
#include "core/image/resample.h"
#include "core/image/transpose.h"
#include "core/longshot/run_beside.h"
#include "core/longshot/stitch_rules.h"

namespace scrollcap {
namespace {

constexpr int stripWidthLimit = 420;
constexpr int shortestStaticEdge = 18;
constexpr int borderRowsExamined = 18;

// A row of a strip counted from its edge: from the top on the header side, from the last
// row upwards on the footer side.
const std::uint8_t* edgeRow(const GrayImage& strip, int i, bool bottom) {
  return strip.row(bottom ? strip.bounds().y1 - 1 - i : strip.bounds().y0 + i);
}

// Only the width is reduced: the strip keeps `limit` rows, so a row count measured on it is a row
// count of the frame.
GrayImage edgeStrip(const RgbaImage& frame, int limit, int width, bool bottom) {
  const Rect b = frame.bounds();
  const Rect rows = bottom ? Rect{b.x0, b.y1 - limit, b.x1, b.y1} : Rect{b.x0, b.y0, b.x1, b.y0 + limit};
  return resizeGray(grayArea(frame, rows), std::min(width, stripWidthLimit), limit);
}

}  // namespace

int repeatedBodyAge(std::span<const comparisonView> history, const comparisonView& view) {
  int age = 0;
  for (auto it = history.rbegin(); it != history.rend() && age < bodyHistory; ++it, ++age) {
    const viewDistance d = comparisonDistance(*it, view);
    // The newest body gets the looser threshold. With gray 2.0 and edges 3.0 the sum is 1.4 + 0.9
    // = 2.3: a repeat at age 0, but not at age 1 or more.
    const double threshold = age == 0 ? 2.6 : 1.4;
    if (0.7 * d.gray + 0.3 * d.edges < threshold) return age;
  }
  return -1;
}

bool repeatedBody(std::span<const comparisonView> history, const comparisonView& view) {
  return repeatedBodyAge(history, view) >= 0;
}

int thinDarkBorder(const GrayImage& first, const GrayImage& second, bool bottom) {
  const int width = first.width(), height = first.height();
  // A twentieth at either side is ignored; a strip 420 wide is judged on columns 21 to 398, 378
  // samples.
  const int left = width / 20, right = width - left, samples = right - left;
  if (samples <= 0) return 0;
  auto light = [&](int i) {
    const std::uint8_t* a = edgeRow(first, i, bottom);
    const std::uint8_t* b = edgeRow(second, i, bottom);
    int n = 0;
    for (int x = left; x < right; ++x) n += std::min(a[x], b[x]) >= 146;
    return n * 2 >= samples;
  };
  for (int i = 0; i < std::min(height, borderRowsExamined); ++i) {
    const std::uint8_t* a = edgeRow(first, i, bottom);
    const std::uint8_t* b = edgeRow(second, i, bottom);
    int dark = 0, same = 0, run = 0, widestRun = 0;
    for (int x = left; x < right; ++x) {
      const bool isDark = std::max(a[x], b[x]) <= 120;
      const bool isSame = absInt(a[x] - b[x]) <= 12;
      dark += isDark;
      same += isSame;
      run = isDark && isSame ? run + 1 : 0;
      widestRun = std::max(widestRun, run);
    }
    // A border row is at least 80% dark in both strips, and either two thirds of it agree or one
    // unbroken dark, agreeing run spans half. Of 378 samples that means 303 dark, and 252 agreeing
    // or a run of 189.
    if (dark * 10 >= samples * 8 && (same * 3 >= samples * 2 || widestRun * 2 >= samples)) continue;
    // The first row after the border: it must show light content, here or just below.
    if (i == 0) return 0;
    if (light(i)) return i;
    for (int j = i + 1; j <= i + 2 && j < height; ++j)
      if (light(j)) return i;
    return 0;
  }
  // Every examined row was dark, so this is no thin border but possibly a dark bar, left to
  // staticEdgeHeight.
  return 0;
}

int staticEdgeHeight(const GrayImage& first, const GrayImage& second, bool bottom) {
  const int width = first.width(), height = first.height();
  int stable = 0, noisy = 0, active = 0;
  std::int64_t loudest = 0;
  for (int i = 0; i < height; ++i) {
    const std::uint8_t* a = edgeRow(first, i, bottom);
    const std::uint8_t* b = edgeRow(second, i, bottom);
    std::int64_t diff = 0, inkFirst = 0, inkSecond = 0;
    for (int x = 0; x < width; ++x) {
      diff += absInt(a[x] - b[x]);
      inkFirst += std::max(0, 246 - a[x]);
      inkSecond += std::max(0, 246 - b[x]);
    }
    // A mean difference above 4.5 makes a row noisy. Up to three noisy rows in succession are
    // bridged: if rows 0 to 19 and 22 are quiet, the height becomes 23.
    if (diff * 2 > static_cast<std::int64_t>(width) * 9) {
      if (++noisy == 4) break;
      continue;
    }
    stable = i + 1;
    const std::int64_t ink = std::max(inkFirst, inkSecond);
    loudest = std::max(loudest, ink);
    if (ink * 10 >= static_cast<std::int64_t>(width) * 13) ++active;
    noisy = 0;
  }
  // Blank rows agree even while the page scrolls, so stillness alone proves nothing: it takes
  // three rows with a mean ink of 1.3, or one with 3.
  if (active < 3 && loudest < static_cast<std::int64_t>(width) * 3) return 0;
  return stable;
}

int fixedEdgeHeight(const GrayImage& first, const GrayImage& second, bool bottom) {
  // A border counts even when it is shorter than shortestStaticEdge.
  if (const int border = thinDarkBorder(first, second, bottom); border > 0) return border;
  const int h = staticEdgeHeight(first, second, bottom);
  return h >= shortestStaticEdge ? h : 0;
}

std::pair<int, int> commonStaticEdges(std::span<const RgbaImage> frames, int /*width: the frames' own*/, int height) {
  if (deepestFixedRows(height) < 2 || frames.empty()) return {0, 0};
  // The header and the footer are searched independently of each other (each stops making
  // strips once its height is 0), so the two run side by side.
  auto edgeHeight = [&](bool bottom) {
    edgeSide side(bottom);
    // The first frame is added unconditionally, because only that call sets the starting height.
    for (std::size_t k = 0; k < frames.size() && (k == 0 || side.rows() > 0); ++k) side.add(frames[k]);
    return side.rows();
  };
  int top = 0, bottom = 0;
  runBeside([&] { top = edgeHeight(false); }, [&] { bottom = edgeHeight(true); });
  return {top, bottom};
}

void edgeSide::add(const RgbaImage& frame) {
  const int limit = deepestFixedRows(frame.height());
  if (!started_) {
    started_ = true;
    // Until a second frame arrives this is the upper limit, not a measured height.
    rows_ = limit < 2 ? 0 : limit;
    if (rows_ > 0) previous_ = edgeStrip(frame, rows_, frame.width(), bottom_);
    return;
  }
  if (rows_ == 0) return;
  GrayImage next = edgeStrip(frame, limit, frame.width(), bottom_);
  // The height can only shrink: pairs measuring 60 and then 72 leave 60, and 0 is final.
  rows_ = std::min(rows_, fixedEdgeHeight(previous_, next, bottom_));
  previous_ = std::move(next);
}

Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report) {
  return stitchFramesWith(frames, report, {&makeMatchFrame, &findLegacyOverlap});
}

Result<RgbaImage> stitchFramesSideways(std::span<const RgbaImage> frames, stitchReport* report) {
  std::vector<RgbaImage> turned;
  turned.reserve(frames.size());
  // Columns become rows here, so row counts in the report refer to columns of the original frames.
  for (const RgbaImage& f : frames) turned.push_back(transposed(f));
  auto stitched = stitchFrames(turned, report);
  if (!stitched) return stitched;
  return transposed(*stitched);
}

Result<RgbaImage> stitchFramesWith(std::span<const RgbaImage> frames, stitchReport* report,
                                   overlapEstimator estimator) {
  // The caller holds the frames: packing them would only cost time.
  growingStitch stitch(static_cast<int>(frames.size()), {.sink = nullptr, .packFrames = false, .estimator = estimator});
  // The first frame that fails ends the stitch, before finish is given the report.
  for (const RgbaImage& frame : frames)
    if (auto added = stitch.add(frame); !added) return failed(added);
  auto picture = stitch.finish(report);
  if (!picture) return failed(picture);
  return std::move(picture->image);
}

}  // namespace scrollcap
