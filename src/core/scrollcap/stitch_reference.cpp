// The stitcher as first written, on the reference overlap search: the yardstick the
// faster stitchFrames in stitch.cpp is tested against (same pixels, same report) and timed
// against in the benchmark.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/scrollcap/overlap.h"
#include "core/scrollcap/resample.h"
#include "core/scrollcap/stitch.h"

namespace scrollcap::reference {
namespace {

// Works in one pass over the frames and copies pixels only at the end. The static header and
// footer heights are measured first, and what lies between them in each frame is its body. A body
// that resembles a recently kept one is skipped; any other is matched against the last kept body.
// The result is a list of row ranges, whose summed heights size the output picture.
constexpr int historyLength = 4;
constexpr int shortestBody = 41;

struct Band {
  RgbaImage source;
  int top, bottom;
};

}  // namespace

Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report) {
  if (frames.empty()) return fail(noFramesText);
  if (frames.size() == 1) return frames[0];
  const int w = frames[0].width(), h = frames[0].height();
  for (const RgbaImage& f : frames)
    if (f.width() != w || f.height() != h || f.empty()) return fail(unequalFramesText);

  auto [top, bottom] = commonStaticEdges(frames, w, h);
  // With h = 90 and 25 static rows on each side, 40 rows remain, so both heights become 0 and
  // whole frames are joined.
  if (h - top - bottom < shortestBody) top = bottom = 0;
  if (report) *report = {top, bottom, {}};
  auto bodyOf = [&](const RgbaImage& f) {
    const Rect b = f.bounds();
    return f.sub({b.x0, b.y0 + top, b.x1, b.y1 - bottom});
  };

  std::vector<Band> bands;
  // Room for a header, one body per frame and a footer.
  bands.reserve(frames.size() + 2);
  if (top > 0) bands.push_back({frames[0], frames[0].bounds().y0, frames[0].bounds().y0 + top});
  const RgbaImage first = bodyOf(frames[0]);
  bands.push_back({first, first.bounds().y0, first.bounds().y1});
  matchFrame previous = reference::makeMatchFrame(first);
  std::vector<comparisonView> history;
  history.reserve(historyLength + 1);
  history.push_back(dedupeView(first));

  for (std::size_t k = 1; k < frames.size(); ++k) {
    const RgbaImage body = bodyOf(frames[k]);
    comparisonView view = dedupeView(body);
    if (repeatedBody(history, view)) {
      if (report) report->steps.push_back({true, 0});
      // `previous`, `history` and `bands` stay as they are, so the next body is matched against
      // the last kept one.
      continue;
    }
    matchFrame match = reference::makeMatchFrame(body);
    const int overlap = reference::findLegacyOverlap(previous, match);
    if (report) report->steps.push_back({false, overlap});
    Band& last = bands.back();
    const int depth = innerSeamDepth(overlap, last.bottom - last.top);
    // The overlap is split between the two bands. With an overlap of 40 and a tall previous band,
    // depth is 20: the previous band loses its last 20 rows and the new one starts at its row 20,
    // so the 40 shared rows appear once.
    last.bottom -= depth;
    bands.push_back({body, body.bounds().y0 + overlap - depth, body.bounds().y1});
    previous = std::move(match);
    history.push_back(std::move(view));
    // Drops the oldest view, as repeatedBody expects them oldest first.
    if (history.size() > historyLength) history.erase(history.begin());
  }
  if (bottom > 0) {
    const RgbaImage& lastFrame = frames.back();
    bands.push_back({lastFrame, lastFrame.bounds().y1 - bottom, lastFrame.bounds().y1});
  }

  int total = 0;
  for (const Band& b : bands) total += std::max(0, b.bottom - b.top);
  RgbaImage out(w, total);
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  int y = 0;
  for (const Band& b : bands)
    for (int row = b.top; row < b.bottom; ++row) std::memcpy(out.row(y++), b.source.row(row), rowBytes);
  return out;
}

}  // namespace scrollcap::reference
