#include "core/scrollcap/stitch.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "core/scrollcap/overlap.h"
#include "core/scrollcap/resample.h"
#include "core/scrollcap/stitch_steps.h"

namespace scrollcap {
namespace {

using stitch_steps::historyLength;
using stitch_steps::shortestBody;

constexpr int stripWidthLimit = 420;
constexpr int shortestStaticEdge = 18;
constexpr int borderRowsExamined = 18;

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

// Runs `here` on this thread and `beside` on a second one when there is one (else after
// `here`), and returns when both are done, rethrowing a failure of either. The two must not
// touch the same data.
template <class Here, class Beside>
void runBeside(Here&& here, Beside&& beside) {
  std::thread helper;
  std::exception_ptr helperFailure;
  if (std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread([&] {
        try {
          beside();
        } catch (...) {
          helperFailure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: do it all here.
    }
  }
  try {
    here();
    if (!helper.joinable()) beside();
  } catch (...) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helperFailure) std::rethrow_exception(helperFailure);
}

// Calls work(k) for every k below count: the even ones here, the odd ones beside.
template <class Work>
void forEachBeside(std::size_t count, Work&& work) {
  auto from = [&](std::size_t first) {
    for (std::size_t k = first; k < count; k += 2) work(k);
  };
  runBeside([&] { from(0); }, [&] { from(1); });
}

// Rows at the top and bottom of each kept body that stay in place against a neighbour while
// the rest scrolls (a header that became sticky, a bar that appeared at the bottom) and show
// something; `pairs[i]` compares kept body i − 1 with kept body i.
std::pair<std::vector<int>, std::vector<int>> pinnedRowsOfBodies(const std::vector<bodyPair>& pairs, int cap) {
  std::vector<int> top(pairs.size(), 0), bottom(pairs.size(), 0);
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const int t = stitch_steps::pinnedRows(pairs[i], true, cap), b = stitch_steps::pinnedRows(pairs[i], false, cap);
    top[i - 1] = std::max(top[i - 1], t);
    top[i] = std::max(top[i], t);
    bottom[i - 1] = std::max(bottom[i - 1], b);
    bottom[i] = std::max(bottom[i], b);
  }
  return {std::move(top), std::move(bottom)};
}

}  // namespace

int innerSeamDepth(int overlap, int previousRows) {
  if (overlap < 16) return 0;
  return std::min({overlap / 2, 64, std::max(0, previousRows - 1)});
}

int repeatedBodyAge(std::span<const comparisonView> history, const comparisonView& view) {
  int age = 0;
  for (auto it = history.rbegin(); it != history.rend() && age < historyLength; ++it, ++age) {
    const viewDistance d = comparisonDistance(*it, view);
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

std::pair<int, int> commonStaticEdges(std::span<const RgbaImage> frames, int /*width: the frames' own*/, int height) {
  const int limit = height * 28 / 100;
  if (limit < 2 || frames.empty()) return {0, 0};
  // The header and the footer are searched independently of each other (each stops making
  // strips once its height is 0), so the two run side by side.
  auto edgeHeight = [&](bool bottom) {
    stitch_steps::edgeSide side(bottom);
    for (std::size_t k = 0; k < frames.size() && (k == 0 || side.rows() > 0); ++k) side.add(frames[k]);
    return side.rows();
  };
  int top = 0, bottom = 0;
  runBeside([&] { top = edgeHeight(false); }, [&] { bottom = edgeHeight(true); });
  return {top, bottom};
}

namespace stitch_steps {

void edgeSide::add(const RgbaImage& frame) {
  if (!started_) {
    started_ = true;
    rows_ = frame.height() * 28 / 100;
    if (rows_ < 2) rows_ = 0;
    if (rows_ > 0) previous_ = edgeStrip(frame, rows_, frame.width(), bottom_);
    return;
  }
  if (rows_ == 0) return;
  const int limit = frame.height() * 28 / 100;
  GrayImage next = edgeStrip(frame, limit, frame.width(), bottom_);
  rows_ = std::min(rows_, fixedEdgeHeight(previous_, next, bottom_));
  previous_ = std::move(next);
}

int pinnedRows(const bodyPair& p, bool atTop, int cap) {
  const int rows = atTop ? p.sameTop : p.sameBottom;
  if (p.unchanged() || rows == 0 || rows > cap) return 0;
  for (int i = 0; i < rows; ++i)
    if (p.nextInk[static_cast<std::size_t>(atTop ? i : p.rows - 1 - i)]) return rows;
  return 0;
}

int seamDepth(const seamChoice& c, int lastRows) {
  const int overlap = c.overlap;
  int depth = innerSeamDepth(overlap, lastRows);
  if (overlap > 0) {
    // The seam stays clear of rows that do not scroll with the content.
    depth = overlap - std::clamp(overlap - depth, c.rows.first, std::max(c.rows.first, c.rows.last));
    depth = std::clamp(depth, 0, std::max(0, lastRows - 1));
  }
  return depth;
}

}  // namespace stitch_steps

namespace {

// All frames one non-empty size.
[[nodiscard]] Status checkSameSize(std::span<const RgbaImage> frames) {
  const int w = frames[0].width(), h = frames[0].height();
  for (const RgbaImage& f : frames)
    if (f.width() != w || f.height() != h || f.empty()) return fail(unequalFramesText);
  return {};
}

// Each frame's rows between the header and the footer; they share the frames' pixels.
std::vector<RgbaImage> bodiesOf(std::span<const RgbaImage> frames, int top, int bottom) {
  std::vector<RgbaImage> bodies;
  bodies.reserve(frames.size());
  for (const RgbaImage& f : frames) {
    const Rect b = f.bounds();
    bodies.push_back(f.sub({b.x0, b.y0 + top, b.x1, b.y1 - bottom}));
  }
  return bodies;
}

// The bodies that go into the picture, and what is known of each pair of them so far.
struct keptBodies {
  std::vector<bool> skipped;                               // per frame
  std::vector<std::size_t> kept{0};                        // frame indexes, in frame order
  std::vector<bodyPair> pairs = std::vector<bodyPair>(1);  // pairs[i]: kept body i − 1 with kept body i
};

// A body is skipped only when it looks like a recent one and, seen at full resolution, did
// not move: a page with long blank gaps looks alike from frame to frame while it scrolls.
keptBodies dropUnmovedBodies(const std::vector<RgbaImage>& bodies) {
  // Each body's views depend on its pixels alone, so they are made two at a time; which
  // bodies are skipped is then decided in frame order.
  const std::size_t count = bodies.size();
  std::vector<comparisonView> views(count);
  forEachBeside(count, [&](std::size_t k) { views[k] = dedupeView(bodies[k]); });

  keptBodies out;
  out.skipped.assign(count, false);
  out.kept.reserve(count);
  out.pairs.reserve(count);
  std::vector<comparisonView> history;  // of the last kept bodies, oldest first
  std::vector<std::size_t> historyFrames;
  history.reserve(historyLength + 1);
  history.push_back(std::move(views[0]));
  historyFrames.push_back(0);
  for (std::size_t k = 1; k < count; ++k) {
    bodyPair checked;
    if (const int age = repeatedBodyAge(history, views[k]); age >= 0) {
      const std::size_t against = historyFrames[historyFrames.size() - 1 - static_cast<std::size_t>(age)];
      checked = compareBodies(bodies[against], bodies[k]);
      if (bodyNotMoved(checked, bodies[against], bodies[k])) {
        out.skipped[k] = true;
        continue;
      }
      if (age != 0) checked = {};  // compared with an older body, not the one it follows
    }
    out.pairs.push_back(std::move(checked));
    out.kept.push_back(k);
    history.push_back(std::move(views[k]));
    historyFrames.push_back(k);
    if (history.size() > historyLength) {
      history.erase(history.begin());
      historyFrames.erase(historyFrames.begin());
    }
  }
  return out;
}

// The seam of every kept pair (choices[i] joins kept body i to the one before; choices[0]
// is unused): from the reduced estimate and the full-resolution view of the pair, clear of
// pinned rows, the ambiguous ones settled by the run's other steps.
std::vector<seamChoice> chooseSeams(const std::vector<RgbaImage>& bodies, keptBodies& k, int bodyRows,
                                    overlapEstimator estimator) {
  const std::vector<std::size_t>& kept = k.kept;
  std::vector<bodyPair>& pairs = k.pairs;
  const std::size_t seams = kept.size();
  std::vector<matchFrame> matches(seams);
  forEachBeside(seams, [&](std::size_t i) { matches[i] = estimator.makeMatch(bodies[kept[i]]); });
  std::vector<int> estimates(seams, 0);
  forEachBeside(seams, [&](std::size_t i) {
    if (i == 0) return;
    estimates[i] = estimator.find(matches[i - 1], matches[i]);
    if (pairs[i].rows == 0) pairs[i] = compareBodies(bodies[kept[i - 1]], bodies[kept[i]]);
  });

  const auto [pinTop, pinBottom] = pinnedRowsOfBodies(pairs, bodyRows * 28 / 100);
  std::vector<seamChoice> choices(seams);
  forEachBeside(seams, [&](std::size_t i) {
    if (i == 0) return;
    choices[i] = decideSeam(pairs[i], bodies[kept[i - 1]], bodies[kept[i]], estimates[i], matches[i].scale,
                            {pinTop[i], pinBottom[i - 1]});
  });

  // The settler counts seams from the first joint, kept body 1 to kept body 0.
  stitch_steps::seamSettler settler(bodyRows);
  for (std::size_t i = 1; i < seams; ++i) settler.decided(std::move(choices[i]));
  settler.settle(true, [&](std::size_t s, int overlap) {
    const std::size_t i = s + 1;
    return exactSeamAt(pairs[i], bodies[kept[i - 1]], bodies[kept[i]], overlap, {pinTop[i], pinBottom[i - 1]});
  });
  std::vector<seamChoice> settled = settler.take();
  settled.insert(settled.begin(), seamChoice{});
  return settled;
}

// The picture's rows from top to bottom: the first frame's header, the first body, each
// kept body below its seam with the one before, the last frame's footer. Each step goes
// into the report.
std::vector<Band> planBands(std::span<const RgbaImage> frames, const std::vector<RgbaImage>& bodies,
                            const std::vector<bool>& skipped, const std::vector<seamChoice>& choices, int top,
                            int bottom, stitchReport* report) {
  const std::size_t count = frames.size();
  std::vector<Band> bands;
  bands.reserve(count + 2);
  if (top > 0) bands.push_back({frames[0], frames[0].bounds().y0, frames[0].bounds().y0 + top});
  const RgbaImage& first = bodies[0];
  bands.push_back({first, first.bounds().y0, first.bounds().y1});
  std::size_t next = 1;  // into the kept bodies' choices
  for (std::size_t k = 1; k < count; ++k) {
    if (skipped[k]) {
      if (report) report->steps.push_back({true, 0, seamKind::notMoved, 0});
      continue;
    }
    const RgbaImage& body = bodies[k];
    const seamChoice& c = choices[next++];
    const int overlap = c.overlap;
    if (report) report->steps.push_back({false, overlap, c.kind, c.difference});
    Band& last = bands.back();
    const int depth = stitch_steps::seamDepth(c, last.bottom - last.top);
    last.bottom -= depth;
    bands.push_back({body, body.bounds().y0 + overlap - depth, body.bounds().y1});
  }
  if (bottom > 0) {
    const RgbaImage& lastFrame = frames.back();
    bands.push_back({lastFrame, lastFrame.bounds().y1 - bottom, lastFrame.bounds().y1});
  }
  return bands;
}

// A width × rows picture at (0, 0) whose pixels the caller writes, every one of them: it is
// not zeroed first, which for 60 full-HD frames would be another pass over some 190 MB.
RgbaImage unfilledPicture(int width, int rows) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::shared_ptr<std::uint8_t[]> pixels(new std::uint8_t[rowBytes * static_cast<std::size_t>(rows)]);
  std::uint8_t* origin = pixels.get();
  return RgbaImage::adopt(Rect{0, 0, width, rows}, static_cast<std::ptrdiff_t>(rowBytes), std::move(pixels), origin);
}

// The bands one below the other into `out`, which has exactly their rows.
void copyBands(const std::vector<Band>& bands, RgbaImage& out) {
  const std::size_t rowBytes = static_cast<std::size_t>(out.width()) * 4;
  // Bands land on disjoint rows, so they are copied two at a time.
  std::vector<int> bandY(bands.size());
  for (std::size_t i = 0, y = 0; i < bands.size(); ++i) {
    bandY[i] = static_cast<int>(y);
    y += static_cast<std::size_t>(std::max(0, bands[i].bottom - bands[i].top));
  }
  forEachBeside(bands.size(), [&](std::size_t i) {
    const Band& b = bands[i];
    int y = bandY[i];
    for (int row = b.top; row < b.bottom; ++row) std::memcpy(out.row(y++), b.source.row(row), rowBytes);
  });
}

}  // namespace

Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report) {
  return stitchFramesWith(frames, report, {&makeMatchFrame, &findLegacyOverlap});
}

Result<RgbaImage> stitchFramesWith(std::span<const RgbaImage> frames, stitchReport* report,
                                   overlapEstimator estimator) {
  if (frames.empty()) return fail(noFramesText);
  if (frames.size() == 1) return frames[0];
  if (auto same = checkSameSize(frames); !same) return failed(same);
  const int w = frames[0].width(), h = frames[0].height();

  auto [top, bottom] = commonStaticEdges(frames, w, h);
  if (h - top - bottom < shortestBody) top = bottom = 0;
  if (report) *report = {top, bottom, {}};
  const std::vector<RgbaImage> bodies = bodiesOf(frames, top, bottom);
  keptBodies kept = dropUnmovedBodies(bodies);
  const std::vector<seamChoice> choices = chooseSeams(bodies, kept, h - top - bottom, estimator);
  const std::vector<Band> bands = planBands(frames, bodies, kept.skipped, choices, top, bottom, report);

  int total = 0;
  for (const Band& b : bands) total += std::max(0, b.bottom - b.top);
  if (total <= 0) return RgbaImage(w, 0);
  RgbaImage out = unfilledPicture(w, total);
  copyBands(bands, out);
  return out;
}

}  // namespace scrollcap
