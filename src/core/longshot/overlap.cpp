/*
 * Turns a frame into a small gray copy with edge, activity and per-row profile data, then compares
 * two such copies to find how many frame rows they share. makeMatchFrame runs once per frame, and
 * findLegacyOverlap takes two of its results, the higher one first. It tries shifts of a few
 * pixels, then scores a range of overlaps coarsely, refines around the pick and selects again.
 * Lengths are reasoned about in frame pixels but compared in reduced rows, with `scale` converting
 * between them. An overlap of 0 means that none was accepted. The functions share no state, so a
 * result depends on its arguments alone.
 */
#include "core/longshot/overlap.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/longshot/frame_analysis.h"
#include "core/image/resample.h"

// The scan scores a few hundred candidate overlaps of up to 420 × 236 pixels per pair, so
// the per-pixel work is done 16 bytes at a time. Every sum is an exact integer sum of byte
// differences, and the doubles are formed from them exactly as in the plain version
// (tests/reference), so results match it to the bit (overlap_equivalence_test checks that).

namespace scrollcap {
namespace {

constexpr int smallestMatchWidth = 120;
constexpr int largestMatchWidth = 420;
constexpr int smallestMatchHeight = 10;
constexpr int inkLevel = 246;
// Compared with the value from activityOf: an edge of 10 (1000) passes and 9 (900) does not;
// without an edge, gray 224 (42 × 22 = 924) passes and 225 (882) does not.
constexpr int activeAbove = 900;
constexpr int smallestOverlap = 24;
constexpr int refinementWindow = 8;
constexpr int smallestTinyTestHeight = 120;
constexpr double tinyAcceptedScore = 3.2;

// Sums over one row pair of the overlap region.
struct RowSums {
  int gray = 0, edge = 0;              // all pixels
  int activeGray = 0, activeEdge = 0;  // pixels active in either frame
  int active = 0;                      // how many those are
};

#if defined(__SSE2__)
// Unaligned on purpose: rows follow each other without gaps, so at width 420 the second row starts
// 4 bytes past a multiple of 16.
inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// |a − b| of unsigned bytes: one of the two saturating differences is 0.
inline __m128i absDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// The two 64-bit lanes that _mm_sad_epu8 sums into, added up.
inline int laneTotal(__m128i v) {
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  return static_cast<int>(lanes[0] + lanes[1]);
}
#endif

// Both rows must hold `width` pixels. With SSE2, a width of 420 takes 26 blocks of 16 and leaves 4
// pixels to the plain loop, which goes on from the same `x`.
RowSums compareRows(const std::uint8_t* og, const std::uint8_t* oe, const std::uint8_t* oa, const std::uint8_t* ng,
                    const std::uint8_t* ne, const std::uint8_t* na, int width) {
  RowSums s;
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  __m128i gray = zero, edge = zero, activeGray = zero, activeEdge = zero, active = zero;
  for (; x + 16 <= width; x += 16) {
    const __m128i gd = absDiff(load(og + x), load(ng + x));
    const __m128i ed = absDiff(load(oe + x), load(ne + x));
    // All ones where neither frame marks the pixel active.
    const __m128i idle = _mm_cmpeq_epi8(_mm_or_si128(load(oa + x), load(na + x)), zero);
    gray = _mm_add_epi64(gray, _mm_sad_epu8(gd, zero));
    edge = _mm_add_epi64(edge, _mm_sad_epu8(ed, zero));
    // Clearing the idle bytes before summing leaves the differences of active pixels only.
    activeGray = _mm_add_epi64(activeGray, _mm_sad_epu8(_mm_andnot_si128(idle, gd), zero));
    activeEdge = _mm_add_epi64(activeEdge, _mm_sad_epu8(_mm_andnot_si128(idle, ed), zero));
    // Each active byte is left as 1, so the sum of bytes is a count.
    active = _mm_add_epi64(active, _mm_sad_epu8(_mm_andnot_si128(idle, one), zero));
  }
  s.gray = laneTotal(gray);
  s.edge = laneTotal(edge);
  s.activeGray = laneTotal(activeGray);
  s.activeEdge = laneTotal(activeEdge);
  s.active = laneTotal(active);
#endif
  // The rest of the row, or the whole row without SSE2. Both loops must compute the same sums, or
  // results would depend on the build.
  for (; x < width; ++x) {
    const int gd = absInt(og[x] - ng[x]);
    const int ed = absInt(oe[x] - ne[x]);
    const int on = (oa[x] | na[x]) != 0;
    s.gray += gd;
    s.edge += ed;
    s.activeGray += on * gd;
    s.activeEdge += on * ed;
    s.active += on;
  }
  return s;
}

// Gray and edge sums only, for the tiny-shift test.
void compareRows(const std::uint8_t* og, const std::uint8_t* oe, const std::uint8_t* ng, const std::uint8_t* ne,
                 int width, int& graySum, int& edgeSum) {
  int x = 0, gray = 0, edge = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i g = zero, e = zero;
  for (; x + 16 <= width; x += 16) {
    g = _mm_add_epi64(g, _mm_sad_epu8(absDiff(load(og + x), load(ng + x)), zero));
    e = _mm_add_epi64(e, _mm_sad_epu8(absDiff(load(oe + x), load(ne + x)), zero));
  }
  gray = laneTotal(g);
  edge = laneTotal(e);
#endif
  for (; x < width; ++x) {
    gray += absInt(og[x] - ng[x]);
    edge += absInt(oe[x] - ne[x]);
  }
  graySum = gray;
  edgeSum = edge;
}

// Edges, activity and the activity sum of one row; `up` is null for the first row.
template <bool hasUp>
int analyseRow(const std::uint8_t* row, const std::uint8_t* up, std::uint8_t* edges, std::uint8_t* active, int width) {
  // The stronger of two signals: contrast with a neighbour, or darkness below inkLevel. The inside
  // of a flat dark area has no edges but still counts as ink.
  auto activityOf = [](int v, int edge) { return std::max(100 * edge, 42 * std::max(0, inkLevel - v)); };
  int sum = 0;
  if (width <= 0) return 0;
  {
    const int v = row[0];
    // The first pixel has no left neighbour, so only the row above can give it an edge; in the
    // first row it gets 0.
    const int edge = hasUp ? absInt(v - up[0]) : 0;
    edges[0] = static_cast<std::uint8_t>(edge);
    const int activity = activityOf(v, edge);
    active[0] = activity > activeAbove;
    sum += activity;
  }
  for (int x = 1; x < width; ++x) {
    const int v = row[x];
    int edge = absInt(v - row[x - 1]);
    if constexpr (hasUp) edge = std::max(edge, absInt(v - up[x]));
    edges[x] = static_cast<std::uint8_t>(edge);
    const int activity = activityOf(v, edge);
    active[x] = activity > activeAbove;
    sum += activity;
  }
  return sum;
}

}  // namespace

// The reduced width is kept within 120 to 420. A 1050 × 800 frame becomes 420 × 320 at scale 0.4,
// while one 100 wide is enlarged to 120 at scale 1.2.
matchFrame makeMatchFrame(const RgbaImage& frame) {
  matchFrame m;
  const int frameWidth = frame.width();
  m.originalHeight = frame.height();
  m.width = std::min(frameWidth, largestMatchWidth);
  if (m.width <= smallestMatchWidth) m.width = smallestMatchWidth;
  m.scale = frameWidth > 0 ? static_cast<double>(m.width) / frameWidth : 1.0;
  m.height = std::max(smallestMatchHeight, roundPixel(m.originalHeight * m.scale));

  const std::size_t size = static_cast<std::size_t>(m.width) * m.height;
  const GrayImage reduced = resizeGray(wideGray(frame), m.width, m.height);
  if (reduced.width() == m.width && reduced.height() == m.height && reduced.stride() == m.width) {
    // Tight rows: one copy.
    m.gray.assign(reduced.row(reduced.bounds().y0), reduced.row(reduced.bounds().y0) + size);
  } else {
    // resize fills with zeros, which is what remains when the reduced image is empty.
    m.gray.resize(size);
    for (int y = 0; y < m.height && !reduced.empty(); ++y)
      std::memcpy(&m.gray[static_cast<std::size_t>(y) * m.width], reduced.row(reduced.bounds().y0 + y),
                  static_cast<std::size_t>(m.width));
  }
  m.edges.resize(size);
  m.activity.resize(size);
  m.profile.resize(static_cast<std::size_t>(m.height));

  for (int y = 0; y < m.height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * m.width;
    const std::uint8_t* row = &m.gray[at];
    // At most 420 × 25500 per row: an int holds the sum.
    const int sum = y > 0 ? analyseRow<true>(row, row - m.width, &m.edges[at], &m.activity[at], m.width)
                          : analyseRow<false>(row, nullptr, &m.edges[at], &m.activity[at], m.width);
    // The row's mean activity in units of 100: a mean activity of 1000 gives 10.0, whatever the
    // width.
    m.profile[static_cast<std::size_t>(y)] = static_cast<double>(sum) / (100.0 * m.width);
  }
  return m;
}

// Compares the frames at each small shift over all the rows they would share, and takes the best
// mean difference if it is low enough. Gives 0 for frames under 120 pixels high, or when no shift
// qualifies.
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
    // Neighbouring shifts can come to the same reduced row count: at scale 0.4, shifts 1 and 2
    // both give 1 row, and only shift 1 is scored. A shift as large as the reduced height would
    // leave no rows to average over.
    if (rows == checkedRows || rows >= height) continue;
    // The content moved up by `rows`: previous rows rows… against next rows 0….
    std::int64_t graySum = 0, edgeSum = 0;
    for (int y = 0; y < height - rows; ++y) {
      const std::size_t o = static_cast<std::size_t>(y + rows) * previous.width;
      const std::size_t n = static_cast<std::size_t>(y) * next.width;
      int rowGray, rowEdge;
      compareRows(&previous.gray[o], &previous.edges[o], &next.gray[n], &next.edges[n], width, rowGray, rowEdge);
      graySum += rowGray;
      edgeSum += rowEdge;
    }
    const double score = (0.78 * graySum + 0.22 * edgeSum) / (static_cast<double>(height - rows) * width);
    // Strictly less, so on a tie the smaller shift, and with it the larger overlap, stays.
    if (score < best) {
      best = score;
      bestShift = shift;
    }
    checkedRows = rows;
  }
  // The shift is turned into an overlap: 6 in frames 1000 high gives 994. bestShift is still 0 if
  // no shift was scored.
  return bestShift != 0 && best <= tinyAcceptedScore ? originalHeight - bestShift : 0;
}

// Lays the last `rows` rows of `previous` on the first `rows` of `next`. The clamp keeps the row
// offset from going negative and the divisions below away from zero.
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
    const RowSums row = compareRows(&previous.gray[o], &previous.edges[o], &previous.activity[o], &next.gray[n],
                                    &next.edges[n], &next.activity[n], width);
    allGray += row.gray;
    allEdge += row.edge;
    activeGray += row.activeGray;
    activeEdge += row.activeEdge;
    activePixels += row.active;
    // A row counts as active when more than 1.2 % of its pixels are: at width 420, 6 pixels are
    // enough and 5 are not. Integers keep the limit exact.
    if (static_cast<std::int64_t>(row.active) * 1000 > static_cast<std::int64_t>(width) * 12) ++activeRows;
    // Summed row by row in this order, as the doubles must come out the same.
    const double po = previous.profile[static_cast<std::size_t>(offset + r)];
    const double pn = next.profile[static_cast<std::size_t>(r)];
    // Rows nearly blank in both frames are left out, as their tiny differences would pull the
    // average down.
    if (po > 1.5 || pn > 1.5) {
      ++profileRows;
      profileDiff += po > pn ? po - pn : pn - po;
    }
  }
  const double length = static_cast<double>(rows) * width;
  // Averaged over active pixels, so that a large blank background can't make a bad match look
  // good. With no active pixel, the mean over the whole region stands in.
  const double pixel = activePixels > 0 ? (0.68 * activeGray + 0.32 * activeEdge) / activePixels
                                        : (0.68 * allGray + 0.32 * allEdge) / length;
  const double profile = profileRows > 0 ? profileDiff / profileRows : 34.0;
  const double coverage = activePixels / length;
  const double rowCoverage = static_cast<double>(activeRows) / rows;
  overlapScore s;
  // The last two terms penalise regions with little content: up to 13.2 when no pixel is active
  // and up to 6.5 when no row is.
  s.score =
      0.82 * pixel + 0.18 * profile + 2200 * std::max(0.0, 0.006 - coverage) + 260 * std::max(0.0, 0.025 - rowCoverage);
  // For example, 20 % active rows and 1 % active pixels give 0.26 + 0.24 = 0.5.
  s.confidence = std::min(1.0, 1.3 * rowCoverage + 24 * coverage);
  return s;
}

int selectLegacyOverlap(std::span<const overlapScore> scores) {
  double maxConfidence = 0;
  for (const overlapScore& s : scores) maxConfidence = std::max(maxConfidence, s.confidence);
  // Also the way out for an empty list.
  if (maxConfidence < 0.025) return 0;
  // Relative to the best candidate: a maximum of 0.5 demands 0.175. The candidate with the maximum
  // itself passes, so `best` below becomes finite.
  const double minConfidence = std::max(0.025, 0.35 * maxConfidence);
  double best = std::numeric_limits<double>::infinity();
  for (const overlapScore& s : scores)
    if (s.confidence >= minConfidence) best = std::min(best, s.score);
  // A poor best score rules out a match only where there is enough content to judge by; below 0.08
  // confidence the choice still goes ahead.
  if (best > 58 && maxConfidence >= 0.08) return 0;
  // A best score of 30 admits scores up to 33, and one of 10 up to 11.6. Among those the largest
  // overlap wins, whatever the order of the list.
  const double tolerance = std::max(1.6, 0.1 * best);
  int chosen = 0;
  for (const overlapScore& s : scores)
    if (s.confidence >= minConfidence && s.score <= best + tolerance) chosen = std::max(chosen, s.overlap);
  return chosen;
}

// For two frames 1000 high the margin is 15 and the scan covers overlaps 24 to 985. Frames of 28
// rows or fewer leave no range and give 0.
int findLegacyOverlap(const matchFrame& previous, const matchFrame& next) {
  const int h = next.originalHeight;
  const int margin = std::max(4, std::min(60, h * 15 / 1000));
  const int maxOverlap = std::min(previous.originalHeight, h - margin);
  const int minOverlap = std::min(maxOverlap, smallestOverlap);
  if (minOverlap >= maxOverlap) return 0;
  // Has to come before the scan, which stops at `h - margin`: a scroll of 5 pixels in frames 1000
  // high means an overlap of 995, beyond its reach.
  if (const int tiny = tinyLegacyOverlap(previous, next); tiny > 0) return tiny;

  const int span = maxOverlap - minOverlap;
  const int step = span > 700 ? 3 : span > 180 ? 2 : 1;
  const int maxRows = std::min(previous.height, next.height);
  struct Memo {
    bool scored = false;
    overlapScore score;
  };
  // Indexed by reduced row count, since several overlaps can come to the same count and scoring is
  // the costly part. Index 0 stays unused.
  std::vector<Memo> memo(static_cast<std::size_t>(std::max(maxRows, 1)) + 1);
  std::vector<overlapScore> candidates;
  // Room for the coarse steps plus the refinement's window of 8 on either side.
  candidates.reserve(static_cast<std::size_t>(span / step + 17));
  auto consider = [&](int o) {
    const int rows = std::min(std::max(1, roundPixel(o * next.scale)), maxRows);
    Memo& m = memo[static_cast<std::size_t>(rows)];
    if (!m.scored) {
      m.score = scoreLegacyOverlap(previous, next, rows);
      m.scored = true;
    }
    // Each overlap gets its own entry even when the score is shared, so selection can settle on
    // the largest of them.
    candidates.push_back({o, m.score.score, m.score.confidence});
  };

  for (int o = minOverlap; o <= maxOverlap; o += step) consider(o);
  const int coarse = selectLegacyOverlap(candidates);
  if (step > 1) {
    // With step 3 and a coarse pick of 300 this visits 292 to 308 and adds the 12 overlaps the
    // first pass skipped. A coarse pick of 0 leaves the range empty, as minOverlap is 24 here.
    for (int o = std::max(minOverlap, coarse - refinementWindow); o <= std::min(maxOverlap, coarse + refinementWindow);
         ++o)
      if ((o - minOverlap) % step != 0) consider(o);
  }
  // Chosen again over both passes, so the refined overlaps compete with all the coarse ones and
  // the pick may still move elsewhere.
  return selectLegacyOverlap(candidates);
}

}  // namespace scrollcap
