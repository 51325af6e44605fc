// The overlap search as first written: plain per-pixel loops. Kept as the yardstick the
// vectorised search in overlap.cpp is tested against (results must match to the bit) and
// timed against in the benchmark.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/longshot/frame_analysis.h"
#include "core/longshot/overlap.h"
#include "core/image/resample.h"
#include "reference/overlap_reference.h"

namespace scrollcap::reference {
namespace {

constexpr int smallestMatchWidth = 120;
constexpr int largestMatchWidth = 420;
constexpr int smallestMatchHeight = 10;
constexpr int inkLevel = 246;
// Activity is held in hundredths, so a pixel counts as active with an edge of at least 10, or with
// a grey level of 224 or less: 42 × (246 − 224) = 924.
constexpr int activeAbove = 900;
constexpr int smallestOverlap = 24;
constexpr int refinementWindow = 8;
constexpr int smallestTinyTestHeight = 120;
constexpr double tinyAcceptedScore = 3.2;

}  // namespace

// Reduces a frame to the planes the overlap search compares. One factor, m.scale, sets the height
// and later converts original row counts to reduced ones: a 1920 × 1080 frame becomes 420 wide,
// the scale is 0.21875 and the height 236.
matchFrame makeMatchFrame(const RgbaImage& frame) {
  matchFrame m;
  const int frameWidth = frame.width();
  m.originalHeight = frame.height();
  m.width = std::min(frameWidth, largestMatchWidth);
  if (m.width <= smallestMatchWidth) m.width = smallestMatchWidth;
  m.scale = frameWidth > 0 ? static_cast<double>(m.width) / frameWidth : 1.0;
  m.height = std::max(smallestMatchHeight, roundPixel(m.originalHeight * m.scale));

  const std::size_t size = static_cast<std::size_t>(m.width) * m.height;
  // Resizing zero-fills the planes, so an empty reduction leaves defined black pixels for the
  // loops below.
  m.gray.resize(size);
  m.edges.resize(size);
  m.activity.resize(size);
  m.profile.resize(static_cast<std::size_t>(m.height));
  const GrayImage reduced = resizeGray(wideGray(frame), m.width, m.height);
  for (int y = 0; y < m.height && !reduced.empty(); ++y)
    std::memcpy(&m.gray[static_cast<std::size_t>(y) * m.width], reduced.row(reduced.bounds().y0 + y),
                static_cast<std::size_t>(m.width));

  for (int y = 0; y < m.height; ++y) {
    const std::uint8_t* row = &m.gray[static_cast<std::size_t>(y) * m.width];
    const std::uint8_t* up = y > 0 ? row - m.width : nullptr;
    std::uint8_t* edges = &m.edges[static_cast<std::size_t>(y) * m.width];
    std::uint8_t* active = &m.activity[static_cast<std::size_t>(y) * m.width];
    std::int64_t sum = 0;
    for (int x = 0; x < m.width; ++x) {
      const int v = row[x];
      // The edge is the larger of the differences to the left and upper neighbours; a neighbour
      // outside the image adds nothing.
      int edge = x > 0 ? absInt(v - row[x - 1]) : 0;
      if (up) edge = std::max(edge, absInt(v - up[x]));
      edges[x] = static_cast<std::uint8_t>(edge);
      // Dark flat areas count as content too: level 200 with an edge of 5 gives max(500, 1932) =
      // 1932.
      const int activity = std::max(100 * edge, 42 * std::max(0, inkLevel - v));
      active[x] = activity > activeAbove;
      sum += activity;
    }
    // Dividing by 100 undoes the activity scaling, so a flat row of level 200 has a profile of
    // 19.32.
    m.profile[static_cast<std::size_t>(y)] = static_cast<double>(sum) / (100.0 * m.width);
  }
  return m;
}

// Tries small downward scrolls and returns the overlap in original rows, or 0 if none is accepted.
// A best shift of 12 in frames 1080 high returns 1068.
int tinyLegacyOverlap(const matchFrame& previous, const matchFrame& next) {
  const int originalHeight = std::min(previous.originalHeight, next.originalHeight);
  if (originalHeight < smallestTinyTestHeight) return 0;
  const int height = std::min(previous.height, next.height);
  const int width = std::min(next.width, previous.width);
  double best = std::numeric_limits<double>::infinity();
  int bestShift = 0, checkedRows = 0;
  const int limit = tinyShiftLimit(originalHeight);
  for (int shift = 1; shift <= limit; ++shift) {
    const int rows = std::max(1, roundPixel(shift * next.scale));
    // Several shifts can reduce to the same row count, and only the first is scored: at a scale of
    // 0.25, shifts 1 to 4 all give one row and shift 1 stands for them. Skipping rows >= height
    // also keeps the divisor below positive.
    if (rows == checkedRows || rows >= height) continue;
    // The content moved up by `rows`: previous rows rows… against next rows 0….
    std::int64_t graySum = 0, edgeSum = 0;
    for (int y = 0; y < height - rows; ++y) {
      const std::uint8_t* og = &previous.gray[static_cast<std::size_t>(y + rows) * previous.width];
      const std::uint8_t* oe = &previous.edges[static_cast<std::size_t>(y + rows) * previous.width];
      const std::uint8_t* ng = &next.gray[static_cast<std::size_t>(y) * next.width];
      const std::uint8_t* ne = &next.edges[static_cast<std::size_t>(y) * next.width];
      int rowGray = 0, rowEdge = 0;
      for (int x = 0; x < width; ++x) {
        rowGray += absInt(og[x] - ng[x]);
        rowEdge += absInt(oe[x] - ne[x]);
      }
      graySum += rowGray;
      edgeSum += rowEdge;
    }
    const double score = (0.78 * graySum + 0.22 * edgeSum) / (static_cast<double>(height - rows) * width);
    if (score < best) {
      best = score;
      bestShift = shift;
    }
    checkedRows = rows;
  }
  return bestShift != 0 && best <= tinyAcceptedScore ? originalHeight - bestShift : 0;
}

// Compares the bottom `rows` reduced rows of previous with the top ones of next; a lower score is
// a better match. With a height of 236 and 200 rows, previous is read from row 36.
overlapScore scoreLegacyOverlap(const matchFrame& previous, const matchFrame& next, int rows) {
  rows = std::clamp(rows, 1, std::max(1, std::min(previous.height, next.height)));
  const int width = std::min(next.width, previous.width);
  const int offset = previous.height - rows;
  std::int64_t allGray = 0, allEdge = 0, activeGray = 0, activeEdge = 0, activePixels = 0;
  int activeRows = 0, profileRows = 0;
  double profileDiff = 0;
  for (int r = 0; r < rows; ++r) {
    const std::size_t o = static_cast<std::size_t>(offset + r) * previous.width;
    const std::size_t n = static_cast<std::size_t>(r) * next.width;
    int rowActive = 0;
    for (int x = 0; x < width; ++x) {
      const int gd = absInt(previous.gray[o + x] - next.gray[n + x]);
      const int ed = absInt(previous.edges[o + x] - next.edges[n + x]);
      allGray += gd;
      allEdge += ed;
      // Activity in either frame is enough, so content present in only one of them still counts as
      // a mismatch.
      if (previous.activity[o + x] | next.activity[n + x]) {
        ++rowActive;
        activeGray += gd;
        activeEdge += ed;
      }
    }
    activePixels += rowActive;
    // A row is active when more than 1.2% of its pixels are: at width 420, at least 6.
    if (static_cast<std::int64_t>(rowActive) * 1000 > static_cast<std::int64_t>(width) * 12) ++activeRows;
    const double po = previous.profile[static_cast<std::size_t>(offset + r)];
    const double pn = next.profile[static_cast<std::size_t>(r)];
    if (po > 1.5 || pn > 1.5) {
      ++profileRows;
      profileDiff += po > pn ? po - pn : pn - po;
    }
  }
  const double length = static_cast<double>(rows) * width;
  // Averaging over active pixels alone keeps a large blank background from diluting a mismatch;
  // all pixels are used only when none is active.
  const double pixel = activePixels > 0 ? (0.68 * activeGray + 0.32 * activeEdge) / activePixels
                                        : (0.68 * allGray + 0.32 * allEdge) / length;
  const double profile = profileRows > 0 ? profileDiff / profileRows : 34.0;
  const double coverage = activePixels / length;
  const double rowCoverage = static_cast<double>(activeRows) / rows;
  overlapScore s;
  // The last two terms penalise overlaps with little content. A blank, identical overlap without
  // profile rows scores 0.18 × 34 + 2200 × 0.006 + 260 × 0.025 = 25.82, so blankness does not pass
  // for a perfect match.
  s.score =
      0.82 * pixel + 0.18 * profile + 2200 * std::max(0.0, 0.006 - coverage) + 260 * std::max(0.0, 0.025 - rowCoverage);
  s.confidence = std::min(1.0, 1.3 * rowCoverage + 24 * coverage);
  return s;
}

// Looks for a small shift first, then scores a coarse grid of overlaps and refines around the
// chosen one. Overlaps are in original rows; 0 means there was no range to search.
int findLegacyOverlap(const matchFrame& previous, const matchFrame& next) {
  const int h = next.originalHeight;
  // The margin demands some new rows: 16 for a height of 1080, which caps the overlap at 1064.
  const int margin = std::max(4, std::min(60, h * 15 / 1000));
  const int maxOverlap = std::min(previous.originalHeight, h - margin);
  const int minOverlap = std::min(maxOverlap, smallestOverlap);
  if (minOverlap >= maxOverlap) return 0;
  // An accepted small shift ends the search, and its overlap may exceed maxOverlap because shifts
  // start at 1.
  if (const int tiny = reference::tinyLegacyOverlap(previous, next); tiny > 0) return tiny;

  const int span = maxOverlap - minOverlap;
  const int step = span > 700 ? 3 : span > 180 ? 2 : 1;
  const int maxRows = std::min(previous.height, next.height);
  struct Memo {
    bool scored = false;
    overlapScore score;
  };
  // Indexed by reduced row count, since neighbouring overlaps often round to the same count and
  // then share one costly score. The extra element makes maxRows itself a valid index.
  std::vector<Memo> memo(static_cast<std::size_t>(std::max(maxRows, 1)) + 1);
  std::vector<overlapScore> candidates;
  candidates.reserve(static_cast<std::size_t>(span / step + 17));
  auto consider = [&](int o) {
    const int rows = std::min(std::max(1, roundPixel(o * next.scale)), maxRows);
    Memo& m = memo[static_cast<std::size_t>(rows)];
    if (!m.scored) {
      m.score = reference::scoreLegacyOverlap(previous, next, rows);
      m.scored = true;
    }
    // The score is shared but the candidate keeps its own original overlap, which
    // scoreLegacyOverlap leaves unset.
    candidates.push_back({o, m.score.score, m.score.confidence});
  };

  for (int o = minOverlap; o <= maxOverlap; o += step) consider(o);
  const int coarse = selectLegacyOverlap(candidates);
  if (step > 1) {
    // Overlaps on the coarse grid are already candidates, so only those between them are added.
    // They go at the end, leaving the list out of ascending order for the final selection.
    for (int o = std::max(minOverlap, coarse - refinementWindow); o <= std::min(maxOverlap, coarse + refinementWindow);
         ++o)
      if ((o - minOverlap) % step != 0) consider(o);
  }
  return selectLegacyOverlap(candidates);
}

}  // namespace scrollcap::reference
