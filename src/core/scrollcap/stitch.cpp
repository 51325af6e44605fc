#include "core/scrollcap/stitch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/scrollcap/overlap.h"
#include "core/scrollcap/resample.h"

namespace scrollcap {
namespace {

constexpr int stripWidthLimit = 420;
constexpr int shortestStaticEdge = 18;
constexpr int borderRowsExamined = 18;
constexpr int historyLength = 4;
// Below this many body rows between header and footer the whole frame is the body.
constexpr int shortestBody = 41;

// A row of a strip counted from its edge: from the top on the header side, from the last
// row upwards on the footer side.
const std::uint8_t* edgeRow(const GrayImage& strip, int i, bool bottom) {
  return strip.row(bottom ? strip.bounds().y1 - 1 - i : strip.bounds().y0 + i);
}

GrayImage edgeStrip(const RgbaImage& frame, int limit, int width, bool bottom) {
  const Rect b = frame.bounds();
  const Rect rows = bottom ? Rect{b.x0, b.y1 - limit, b.x1, b.y1} : Rect{b.x0, b.y0, b.x1, b.y0 + limit};
  return resizeGray(grayArea(frame, rows), std::min(width, stripWidthLimit), limit);
}

struct Band {
  RgbaImage source;  // shares the frame's pixels
  int top, bottom;   // rows of source, in its own coordinates
};

}  // namespace

int innerSeamDepth(int overlap, int previousRows) {
  if (overlap < 16) return 0;
  return std::min({overlap / 2, 64, std::max(0, previousRows - 1)});
}

bool repeatedBody(std::span<const comparisonView> history, const comparisonView& view) {
  int age = 0;
  for (auto it = history.rbegin(); it != history.rend() && age < historyLength; ++it, ++age) {
    const viewDistance d = comparisonDistance(*it, view);
    const double threshold = age == 0 ? 2.6 : 1.4;
    if (0.7 * d.gray + 0.3 * d.edges < threshold) return true;
  }
  return false;
}

int thinDarkBorder(const GrayImage& first, const GrayImage& second, bool bottom) {
  const int width = first.width(), height = first.height();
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
    if (dark * 10 >= samples * 8 && (same * 3 >= samples * 2 || widestRun * 2 >= samples)) continue;
    // The first row after the border: it must show light content, here or just below.
    if (i == 0) return 0;
    if (light(i)) return i;
    for (int j = i + 1; j <= i + 2 && j < height; ++j)
      if (light(j)) return i;
    return 0;
  }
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
  if (active < 3 && loudest < static_cast<std::int64_t>(width) * 3) return 0;
  return stable;
}

int fixedEdgeHeight(const GrayImage& first, const GrayImage& second, bool bottom) {
  if (const int border = thinDarkBorder(first, second, bottom); border > 0) return border;
  const int h = staticEdgeHeight(first, second, bottom);
  return h >= shortestStaticEdge ? h : 0;
}

std::pair<int, int> commonStaticEdges(std::span<const RgbaImage> frames, int width, int height) {
  const int limit = height * 28 / 100;
  if (limit < 2 || frames.empty()) return {0, 0};
  int top = limit, bottom = limit;
  GrayImage previousTop = edgeStrip(frames[0], limit, width, false);
  GrayImage previousBottom = edgeStrip(frames[0], limit, width, true);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    if (top > 0) {
      GrayImage next = edgeStrip(frames[k], limit, width, false);
      top = std::min(top, fixedEdgeHeight(previousTop, next, false));
      previousTop = std::move(next);
    }
    if (bottom > 0) {
      GrayImage next = edgeStrip(frames[k], limit, width, true);
      bottom = std::min(bottom, fixedEdgeHeight(previousBottom, next, true));
      previousBottom = std::move(next);
    }
    if (top == 0 && bottom == 0) return {0, 0};
  }
  return {top, bottom};
}

Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report) {
  if (frames.empty()) return fail("没有截取到有效画面");
  if (frames.size() == 1) return frames[0];
  const int w = frames[0].width(), h = frames[0].height();
  for (const RgbaImage& f : frames)
    if (f.width() != w || f.height() != h || f.empty()) return fail("截取的画面大小不一致");

  auto [top, bottom] = commonStaticEdges(frames, w, h);
  if (h - top - bottom < shortestBody) top = bottom = 0;
  if (report) *report = {top, bottom, {}};
  auto bodyOf = [&](const RgbaImage& f) {
    const Rect b = f.bounds();
    return f.sub({b.x0, b.y0 + top, b.x1, b.y1 - bottom});
  };

  std::vector<Band> bands;
  bands.reserve(frames.size() + 2);
  if (top > 0) bands.push_back({frames[0], frames[0].bounds().y0, frames[0].bounds().y0 + top});
  const RgbaImage first = bodyOf(frames[0]);
  bands.push_back({first, first.bounds().y0, first.bounds().y1});
  matchFrame previous = makeMatchFrame(first);
  std::vector<comparisonView> history;
  history.reserve(historyLength + 1);
  history.push_back(dedupeView(first));

  for (std::size_t k = 1; k < frames.size(); ++k) {
    const RgbaImage body = bodyOf(frames[k]);
    comparisonView view = dedupeView(body);
    if (repeatedBody(history, view)) {
      if (report) report->steps.push_back({true, 0});
      continue;
    }
    matchFrame match = makeMatchFrame(body);
    const int overlap = findLegacyOverlap(previous, match);
    if (report) report->steps.push_back({false, overlap});
    Band& last = bands.back();
    const int depth = innerSeamDepth(overlap, last.bottom - last.top);
    last.bottom -= depth;
    bands.push_back({body, body.bounds().y0 + overlap - depth, body.bounds().y1});
    previous = std::move(match);
    history.push_back(std::move(view));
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

}  // namespace scrollcap
