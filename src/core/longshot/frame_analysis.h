#pragma once
// Small gray views of grabbed frames, and the two tests by which the scroll loop drops a
// frame that shows nothing new: a repeat of a recent frame, or a scroll of only a few
// pixels / onto blank rows. The overlap search and the stitcher reuse the primitives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/image/image.h"
#include "core/image/resample.h"

namespace scrollcap {

// The reduced picture frames are compared by: a gray image and its edge image, both
// width × height bytes with tight rows. Views are only compared when made from frames of
// the same size.
struct comparisonView {
  std::vector<std::uint8_t> gray;
  std::vector<std::uint8_t> edges;
};

// Mean absolute differences of two views.
struct viewDistance {
  double gray = 0;
  double edges = 0;
};

// The gray form of the part `rect` of `source` (which must lie inside it), with bounds `rect`
// and stride = width. Alpha is ignored.
GrayImage grayArea(const RgbaImage& source, Rect rect);

// 3 × 3 Laplacian of a width × height gray buffer, clamped to bytes; the outermost rows and
// columns carry the gray value itself. `edges` receives width × height tight bytes.
void fillEdges(const std::uint8_t* gray, std::uint8_t* edges, int width, int height, std::ptrdiff_t stride);
std::vector<std::uint8_t> edgeImage(const GrayImage& gray);

comparisonView makeComparisonView(const GrayImage& gray, int width, int height);
// The view of a frame: an inset of it (away from borders and scroll bars), at most 320 × 240.
comparisonView dedupeView(const RgbaImage& frame);
// The gray columns from 4 % to 96 % of the frame's width (all of it when that is under 80).
GrayImage wideGray(const RgbaImage& frame);

viewDistance comparisonDistance(const comparisonView& first, const comparisonView& second);
// `history` is oldest first; the newest four are compared, newest first.
bool repeatedCapture(std::span<const comparisonView> history, const comparisonView& view);

int tinyShiftLimit(int height);

// Resamples four gray buffers of height rows × width bytes vertically into the gray buffers
// of four views (destHeight rows × width bytes), with one set of weights per row.
void scaleGrayRows(const std::array<std::span<const std::uint8_t>, 4>& sources, std::span<comparisonView, 4> dest,
                   int width, int height, int destHeight);

// Mean ink of a gray image: how far its pixels fall below the blank level, 0 for white.
double edgeActivity(const GrayImage& gray);

// The shift by which tinyUninformativeScroll found the two wide bands (wideGray of the last
// accepted frame and of the new one) to match best: 0 when no shift scored well enough,
// `down` when the content moved up (the page scrolled down). Exposed for tests.
struct tinyScrollMatch {
  int shift = 0;
  bool down = true;
  double score = 0;
};
tinyScrollMatch tinyScrollSearch(const RgbaImage& previous, const RgbaImage& current);

// True when `current` differs from `previous` (the last accepted frame, same size) only by a
// scroll of a few pixels, or by a scroll that revealed blank rows.
bool tinyUninformativeScroll(const RgbaImage& previous, const RgbaImage& current);

// Saturates at the largest int for the one value whose absolute value does not fit.
constexpr int absInt(int value) {
  if (value == std::numeric_limits<int>::min()) return std::numeric_limits<int>::max();
  return value < 0 ? -value : value;
}

// Nearest integer, halves to even; saturates outside the int range, NaN gives 0.
int roundPixel(double value);

}  // namespace scrollcap
