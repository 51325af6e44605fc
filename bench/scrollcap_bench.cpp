// The long-screenshot engine on full-HD frames of a text page: the scroll loop's work per
// new frame, the overlap search per pair, and stitching 60 frames; the same sideways (a
// pair's seam, 40 frames joined). Medians are printed as `figure:` lines at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/longshot/frame_analysis.h"
#include "core/longshot/overlap.h"
#include "core/longshot/seam.h"
#include "core/image/transpose.h"
#include "core/longshot/stitch.h"
#include "reference/frame_analysis_reference.h"
#include "reference/overlap_reference.h"
#include "reference/stitch_reference.h"
#include "harness.h"
#include "scroll_fixture.h"

namespace {

using namespace scrollcap;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 60, kStep = 400;
constexpr int kHeader = 64, kFooter = 28;

struct Samples {
  std::vector<double> ms;
  double median() {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};
Samples perFrame, perPair, legacyPair, matchFrames, stitch60, copy60;
// Sideways: a pair's seam with the new frame turned on its side first, and 40 frames joined
// all at once (not yet while scrolling).
Samples sidewaysPair, sidewaysSeam, sidewaysFinish, transposeFrame;
// The plain-loop versions the overlap search and the stitcher are checked against.
Samples referencePair, referenceMatch, referenceStitch60;

template <class F>
void timeInto(Samples& s, F&& f) {
  const auto start = Clock::now();
  f();
  s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// A browser-like window: toolbar, 60 viewports of one long page, status bar.
const std::vector<RgbaImage>& frames() {
  static const std::vector<RgbaImage> all = [] {
    RgbaImage header(kWidth, kHeader), footer(kWidth, kFooter), page(kWidth, kHeight + kStep * kFrames);
    testing::drawText(header, 0, kHeader, 1);
    testing::fillRows(header, kHeader - 2, kHeader, 120);
    testing::drawText(footer, 0, kFooter, 2);
    testing::drawText(page, 0, page.height(), 3);
    std::vector<int> offsets;
    for (int k = 0; k < kFrames; ++k) offsets.push_back(k * kStep);
    return testing::windowFrames(header, page, footer, kHeight - kHeader - kFooter, offsets);
  }();
  return all;
}

// A sideways window of the same size: a wide page seen 1920 columns at a time, moved 400
// columns a step, between a frozen column of 120 at the left and a scroll bar of 17 at the
// right. Made upright (1080 wide, 1920 tall) and turned.
constexpr int kSidewaysFrames = 40, kFrozen = 120, kBar = 17;
const std::vector<RgbaImage>& sidewaysFrames() {
  static const std::vector<RgbaImage> all = [] {
    RgbaImage left(kHeight, kFrozen), right(kHeight, kBar), page(kHeight, kWidth + kStep * kSidewaysFrames);
    testing::drawText(left, 0, kFrozen, 4);
    testing::fillRows(right, 0, kBar, 200);
    testing::drawText(page, 0, page.height(), 5);
    std::vector<int> offsets;
    for (int k = 0; k < kSidewaysFrames; ++k) offsets.push_back(k * kStep);
    std::vector<RgbaImage> turned;
    for (const RgbaImage& f : testing::windowFrames(left, page, right, kWidth - kFrozen - kBar, offsets))
      turned.push_back(transposed(f));
    return turned;
  }();
  return all;
}

void sidewaysPairs(int iterations) {
  const auto& f = sidewaysFrames();
  // A run keeps the memory a frame is turned into from frame to frame.
  RgbaImage previousTurned(f[0].height(), f[0].width()), next(f[0].height(), f[0].width());
  std::size_t k = 1;
  for (int i = 0; i < iterations; ++i) {
    transposeInto(f[k - 1], previousTurned);
    const matchFrame a = makeMatchFrame(previousTurned);
    // The sideways cost on top of the upright work: the new frame turned on its side.
    timeInto(transposeFrame, [&] { transposeInto(f[k], next); });
    // As the upright figure: the reduced copy of the new frame is made outside the pair.
    const matchFrame b = makeMatchFrame(next);
    timeInto(sidewaysSeam, [&] {
      const int estimate = findLegacyOverlap(a, b);
      const int w = next.width(), h = next.height();
      const RgbaImage previous = previousTurned.sub({0, kFrozen, w, h - kBar});
      const RgbaImage body = next.sub({0, kFrozen, w, h - kBar});
      const bodyPair pair = compareBodies(previous, body);
      bench::keep(decideSeam(pair, previous, body, estimate, b.scale, {}));
    });
    sidewaysPair.ms.push_back(transposeFrame.ms.back() + sidewaysSeam.ms.back());
    k = k + 1 < f.size() ? k + 1 : 1;
  }
}

void sidewaysStitch(int iterations) {
  for (int i = 0; i < iterations; ++i)
    timeInto(sidewaysFinish, [&] { bench::keep(stitchFramesSideways(sidewaysFrames())); });
}

// The per-frame work of the plain implementation the optimised one is checked against.
Samples referenceFrame;

void scrollFrames(int iterations) {
  const auto& f = frames();
  std::vector<comparisonView> history{dedupeView(f[0])};
  std::vector<comparisonView> referenceHistory{reference::dedupeView(f[0])};
  std::size_t k = 1;
  for (int i = 0; i < iterations; ++i) {
    const RgbaImage& previous = f[k - 1];
    const RgbaImage& current = f[k];
    timeInto(perFrame, [&] {
      comparisonView view = dedupeView(current);
      bench::keep(repeatedCapture(history, view));
      bench::keep(tinyUninformativeScroll(previous, current));
      history.push_back(std::move(view));
      if (history.size() > 4) history.erase(history.begin());
    });
    timeInto(referenceFrame, [&] {
      comparisonView view = reference::dedupeView(current);
      bench::keep(reference::repeatedCapture(referenceHistory, view));
      bench::keep(reference::tinyUninformativeScroll(previous, current));
      referenceHistory.push_back(std::move(view));
      if (referenceHistory.size() > 4) referenceHistory.erase(referenceHistory.begin());
    });
    k = k + 1 < f.size() ? k + 1 : 1;
  }
}

void overlapPairs(int iterations) {
  const auto& f = frames();
  std::size_t k = 1;
  for (int i = 0; i < iterations; ++i) {
    matchFrame a, b;
    timeInto(matchFrames, [&] { a = makeMatchFrame(f[k - 1]); });
    b = makeMatchFrame(f[k]);
    // The whole seam decision: the reduced estimate, then the full-resolution rows.
    timeInto(perPair, [&] {
      const int estimate = findLegacyOverlap(a, b);
      const RgbaImage previous = f[k - 1].sub({0, kHeader, kWidth, kHeight - kFooter});
      const RgbaImage next = f[k].sub({0, kHeader, kWidth, kHeight - kFooter});
      const bodyPair pair = compareBodies(previous, next);
      bench::keep(decideSeam(pair, previous, next, estimate, b.scale, {}));
    });
    timeInto(legacyPair, [&] { bench::keep(findLegacyOverlap(a, b)); });
    matchFrame ra;
    timeInto(referenceMatch, [&] { ra = reference::makeMatchFrame(f[k - 1]); });
    const matchFrame rb = reference::makeMatchFrame(f[k]);
    timeInto(referencePair, [&] { bench::keep(reference::findLegacyOverlap(ra, rb)); });
    k = k + 1 < f.size() ? k + 1 : 1;
  }
}

void stitch60Frames(int iterations) {
  const auto& f = frames();
  std::size_t bytes = 0;
  for (int i = 0; i < iterations; ++i) {
    timeInto(stitch60, [&] {
      auto result = stitchFrames(f);
      if (result) bytes = static_cast<std::size_t>(result->width()) * result->height() * 4;
      bench::keep(result);
    });
    timeInto(referenceStitch60, [&] { bench::keep(reference::stitchFrames(f)); });
  }
  // The floor: copying that many bytes into fresh memory once.
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> source(bytes, 1);
    timeInto(copy60, [&] {
      std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[bytes]);
      std::memcpy(out.get(), source.data(), bytes);
      bench::keep(out.get());
    });
  }
}

}  // namespace

int main() {
  frames();  // build the pages before any timing
  sidewaysFrames();
  scrollFrames(30);
  overlapPairs(30);
  stitch60Frames(3);
  sidewaysPairs(30);
  sidewaysStitch(3);
  const double frame = perFrame.median(), pair = perPair.median(), match = matchFrames.median();
  const double stitch = stitch60.median(), copy = copy60.median();
  std::printf(
      "scrollcap: %dx%d frames; per new frame (dedupeView + repeatedCapture + tinyUninformativeScroll) %.2f ms\n",
      kWidth, kHeight, frame);
  const double plainFrame = referenceFrame.median();
  std::printf("scrollcap: per new frame, reference %.2f ms, optimised %.2f ms (%.1f\u00d7)\n", plainFrame, frame,
              frame > 0 ? plainFrame / frame : 0.0);
  std::printf(
      "scrollcap: seam per pair %.2f ms: findLegacyOverlap %.2f ms + full-resolution rows (makeMatchFrame %.2f ms per "
      "frame)\n",
      pair, legacyPair.median(), match);
  std::printf("scrollcap: stitchFrames of %d frames %.1f ms, %.1f times a plain copy of its output (%.1f ms)\n",
              kFrames, stitch, copy > 0 ? stitch / copy : 0.0, copy);
  std::printf("scrollcap: makeMatchFrame reference %.2f ms, optimised %.2f ms\n", referenceMatch.median(), match);
  std::printf("scrollcap: findLegacyOverlap reference %.2f ms, optimised %.2f ms\n", referencePair.median(),
              legacyPair.median());
  std::printf("scrollcap: stitchFrames reference %.1f ms, optimised %.1f ms\n", referenceStitch60.median(), stitch);
  std::printf(
      "scrollcap: sideways seam per pair %.2f ms (the new frame turned %.2f ms, the seam on turned frames %.2f ms), "
      "%.2f times the upright pair; %d sideways frames joined %.0f ms\n",
      sidewaysPair.median(), transposeFrame.median(), sidewaysSeam.median(),
      pair > 0 ? sidewaysPair.median() / pair : 0.0, kSidewaysFrames, sidewaysFinish.median());
  std::printf("figure: scroll_frame_ms %.2f\n", frame);
  std::printf("figure: overlap_pair_ms %.2f\n", pair);
  std::printf("figure: stitch60_ms %.1f\n", stitch);
  std::printf("figure: sideways_overlap_pair_ms %.2f\n", sidewaysPair.median());
  std::printf("figure: sideways_stitch40_ms %.0f\n", sidewaysFinish.median());
  return 0;
}
