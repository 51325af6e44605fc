#include "core/longshot/seam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/longshot/stitch_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrollcap {
namespace {

constexpr int smallestOverlap = 24;
// Fewer compared rows than this cannot tell one overlap from another.
constexpr int fewestComparedRows = 8;
// A column with more changes than this from row to row shows content, not a thumb on a
// plain track.
constexpr int thumbColumnChanges = 32;
// An exact match shows content when this many of its rows are not one colour.
constexpr int contentRows = 3;
// Distances the row votes propose for a full comparison.
constexpr int votedCandidates = 8;
// A row whose hash occurs more often than this in the previous body votes for nothing:
// it is blank or repeats.
constexpr int commonRow = 4;
// Without a trusted estimate, a nearest match is trusted when this share of its compared
// rows is equal.
constexpr double trustedEqualRows = 0.6;

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t rotl(std::uint64_t v, int s) { return (v << s) | (v >> (64 - s)); }

inline std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
  return rotl(h ^ (w * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
}

// A 64-bit hash of a row's bytes, in four independent lanes so that it runs at memory
// speed. Only equality matters; a match is checked pixel by pixel before it is believed.
std::uint64_t hashBytes(const std::uint8_t* p, std::size_t n) {
  std::uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full, c = 0x165667B19E3779F9ull,
                d = 0x27D4EB2F165667C5ull;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a = mix(a, load64(p + i));
    b = mix(b, load64(p + i + 8));
    c = mix(c, load64(p + i + 16));
    d = mix(d, load64(p + i + 24));
  }
  for (; i + 8 <= n; i += 8) a = mix(a, load64(p + i));
  if (i < n) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    b = mix(b, tail);
  }
  std::uint64_t h = mix(mix(mix(mix(n, a), b), c), d);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// True when the row's pixels are not all one colour.
bool rowHasInk(const std::uint8_t* p, int pixels) {
  std::uint32_t first;
  std::memcpy(&first, p, 4);
  const std::uint64_t pair = first | (static_cast<std::uint64_t>(first) << 32);
  int x = 0;
  for (; x + 2 <= pixels; x += 2)
    if (load64(p + 4 * x) != pair) return true;
  for (; x < pixels; ++x) {
    std::uint32_t v;
    std::memcpy(&v, p + 4 * x, 4);
    if (v != first) return true;
  }
  return false;
}

bool samePixel(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// How often a column's colour changes from one row to the next.
int columnChanges(const RgbaImage& image, int column, int limit) {
  const int y0 = image.bounds().y0, y1 = image.bounds().y1;
  const int x = image.bounds().x0 + column;
  int changes = 0;
  for (int y = y0 + 1; y < y1 && changes <= limit; ++y) changes += !samePixel(image.at(x, y), image.at(x, y - 1));
  return changes;
}

// The deciding columns: from the first to the last column that changed, less a narrow band
// at either end whose changed columns are all plain in both bodies (a scroll bar's thumb on
// its track), set off from the content by unchanged columns. It is cut only when changed
// columns lie further in.
struct Columns {
  int decide0 = 0, decide1 = 0;  // the deciding columns
  int keep0 = 0, keep1 = 0;      // all columns less the thumb bands
};

Columns decidingColumns(const RgbaImage& previous, const RgbaImage& next, const std::vector<std::uint8_t>& changed) {
  const int width = previous.width();
  Columns out{0, 0, 0, width};
  int first = 0, last = width - 1;
  while (first < width && !changed[static_cast<std::size_t>(first)]) ++first;
  if (first == width) return out;
  while (!changed[static_cast<std::size_t>(last)]) --last;
  const int widest = std::min(std::max(24, width / 16), width / 4);
  constexpr int gapInBand = 4;  // a track's border may leave a column or two unchanged
  auto plain = [&](int c) {
    return columnChanges(previous, c, thumbColumnChanges) <= thumbColumnChanges &&
           columnChanges(next, c, thumbColumnChanges) <= thumbColumnChanges;
  };
  // From the changed column `from` inwards (`step` ±1, up to `end` inclusive): the first
  // changed column past the band and the band's innermost column, or {from, none} when
  // there is no band to cut.
  struct Cut {
    int content, band;
  };
  auto cut = [&](int from, int step, int end) -> Cut {
    int inner = from;  // innermost changed column of the band
    for (int c = from; step > 0 ? c <= end : c >= end; c += step) {
      if (!changed[static_cast<std::size_t>(c)]) {
        if ((c - inner) * step <= gapInBand) continue;
        // The band has ended: cut it if content follows.
        for (int rest = c; step > 0 ? rest <= end : rest >= end; rest += step)
          if (changed[static_cast<std::size_t>(rest)]) return {rest, inner};
        return {from, -1};
      }
      if ((c - from) * step >= widest || !plain(c)) return {from, -1};
      inner = c;
    }
    return {from, -1};
  };
  const Cut right = cut(last, -1, first);
  const Cut left = cut(first, 1, right.content);
  out.decide0 = left.content;
  out.decide1 = right.content + 1;
  if (left.band >= 0) out.keep0 = left.band + 1;
  if (right.band >= 0) out.keep1 = right.band;
  return out;
}

struct Region {
  int y0 = 0, y1 = 0;  // rows of the next body
  int rows() const { return y1 - y0; }
};

// The compared rows of the next body for a scroll of `distance`: the overlap less the
// pinned rows of either body.
Region regionAt(int rows, int distance, pinnedRows pinned) { return {pinned.top, rows - distance - pinned.bottom}; }

bool hashesMatch(const bodyPair& pair, int distance, Region r) {
  for (int y = r.y0; y < r.y1; ++y)
    if (pair.nextHash[static_cast<std::size_t>(y)] != pair.previousHash[static_cast<std::size_t>(y + distance)])
      return false;
  return true;
}

bool pixelsMatch(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next, int distance, Region r) {
  const std::size_t offset = static_cast<std::size_t>(pair.column0) * 4;
  const std::size_t bytes = static_cast<std::size_t>(pair.column1 - pair.column0) * 4;
  for (int y = r.y0; y < r.y1; ++y)
    if (std::memcmp(next.row(next.bounds().y0 + y) + offset, previous.row(previous.bounds().y0 + y + distance) + offset,
                    bytes) != 0)
      return false;
  return true;
}

int equalRows(const bodyPair& pair, int distance, Region r) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    n += pair.nextHash[static_cast<std::size_t>(y)] == pair.previousHash[static_cast<std::size_t>(y + distance)];
  return n;
}

// Distances proposed by rows that occur once or a few times in the previous body: each such
// row of the next body votes for the distances that would align it.
std::vector<int> votedDistances(const bodyPair& pair, int minDistance, int maxDistance, int fromRow) {
  std::vector<std::pair<std::uint64_t, int>> rows;
  rows.reserve(static_cast<std::size_t>(pair.rows));
  for (int y = 0; y < pair.rows; ++y)
    if (pair.previousInk[static_cast<std::size_t>(y)])
      rows.emplace_back(pair.previousHash[static_cast<std::size_t>(y)], y);
  std::sort(rows.begin(), rows.end());
  std::vector<int> votes(static_cast<std::size_t>(maxDistance + 1), 0);
  for (int y = fromRow; y < pair.rows; ++y) {
    if (!pair.nextInk[static_cast<std::size_t>(y)]) continue;
    const std::uint64_t h = pair.nextHash[static_cast<std::size_t>(y)];
    auto [lo, hi] = std::equal_range(rows.begin(), rows.end(), std::pair<std::uint64_t, int>{h, -1},
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (hi - lo > commonRow) continue;
    for (auto it = lo; it != hi; ++it) {
      const int d = it->second - y;
      if (d >= minDistance && d <= maxDistance) ++votes[static_cast<std::size_t>(d)];
    }
  }
  std::vector<int> best;
  for (int d = minDistance; d <= maxDistance; ++d)
    if (votes[static_cast<std::size_t>(d)] >= 2) best.push_back(d);
  const std::size_t keep = std::min(best.size(), static_cast<std::size_t>(votedCandidates));
  std::partial_sort(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(keep), best.end(), [&](int a, int b) {
    return votes[static_cast<std::size_t>(a)] != votes[static_cast<std::size_t>(b)]
               ? votes[static_cast<std::size_t>(a)] > votes[static_cast<std::size_t>(b)]
               : a < b;
  });
  best.resize(keep);
  return best;
}

#if defined(__SSE2__)
inline std::uint64_t sadBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  __m128i sum = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16)
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  std::uint64_t total = lanes[0] + lanes[1];
  for (; i < n; ++i) total += static_cast<std::uint64_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return total;
}
#else
inline std::uint64_t sadBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) total += static_cast<std::uint64_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return total;
}
#endif

// Mean absolute difference per colour channel between next rows y0 … y1 − 1 and previous
// rows y0 + distance …, over the deciding columns; stops early, with a value above `limit`,
// once the mean is sure to exceed it.
double rowDifference(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next, int distance, int y0,
                     int y1, double limit) {
  const int pixels = pair.column1 - pair.column0;
  if (y1 <= y0 || pixels <= 0) return 0;
  const std::size_t offset = static_cast<std::size_t>(pair.column0) * 4;
  const std::size_t bytes = static_cast<std::size_t>(pixels) * 4;
  const double channels = 3.0 * pixels * (y1 - y0);
  const double stopAt = std::isfinite(limit) ? limit * channels : std::numeric_limits<double>::infinity();
  std::uint64_t total = 0;
  for (int y = y0; y < y1; ++y) {
    total += sadBytes(next.row(next.bounds().y0 + y) + offset,
                      previous.row(previous.bounds().y0 + y + distance) + offset, bytes);
    if (static_cast<double>(total) > stopAt) return std::nextafter(limit, std::numeric_limits<double>::infinity());
  }
  return static_cast<double>(total) / channels;
}

seamRows seamRowsAt(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next, int overlap,
                    pinnedRows pinned) {
  const int distance = pair.rows - overlap;
  const int cap = deepestFixedRows(pair.rows);
  seamRows allowed{pinned.top, overlap - pinned.bottom};
  if (pair.unchanged() || overlap <= 0) return allowed;
  // Over all columns but a thumb's: a fixed thing beside the deciding columns (a floating
  // button over the margin, a sidebar's links) must stay out of the seam too.
  const std::size_t offset = static_cast<std::size_t>(pair.keep0) * 4;
  const std::size_t bytes = static_cast<std::size_t>(pair.keep1 - pair.keep0) * 4;
  auto equal = [&](int y) {
    return std::memcmp(next.row(next.bounds().y0 + y) + offset,
                       previous.row(previous.bounds().y0 + y + distance) + offset, bytes) == 0;
  };
  // Which body holds something fixed in rows y0 … y1 − 1: of the pixels that differ there,
  // a thing fixed in the previous frame shows the same in the next one at its place, one
  // fixed in the next frame the same in the previous one at its place. Background agrees by
  // chance on both sides, so a pixel of the row's edge colour is no evidence, and the
  // clearly stronger side wins: +1 previous, −1 next, 0 neither.
  const int x0 = next.bounds().x0 + pair.keep0, x1 = next.bounds().x0 + pair.keep1;
  auto fixedIn = [&](int y0, int y1) {
    std::int64_t differing = 0, inPrevious = 0, inNext = 0;
    for (int y = y0; y < y1; ++y) {
      const int ny = next.bounds().y0 + y, py = previous.bounds().y0 + y + distance;
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* n = next.at(x, ny);
        const std::uint8_t* p = previous.at(x, py);
        if (samePixel(n, p)) continue;
        ++differing;
        inPrevious += samePixel(p, next.at(x, py)) && !samePixel(p, previous.at(x0, py));
        inNext += samePixel(n, previous.at(x, ny)) && !samePixel(n, next.at(x0, ny));
      }
    }
    if (inPrevious * 2 >= differing && inPrevious > 2 * inNext) return 1;
    if (inNext * 2 >= differing && inNext > 2 * inPrevious) return -1;
    return 0;
  };
  for (int y = 0; y < overlap;) {
    if (equal(y)) {
      ++y;
      continue;
    }
    const int a = y;
    while (y < overlap && !equal(y)) ++y;
    const int b = y;
    if (b - a > cap) continue;
    const int side = a == 0 ? -1 : b == overlap ? 1 : fixedIn(a, b);
    if (side < 0) allowed.first = std::max(allowed.first, b);  // fixed in the next frame: begin below it
    if (side > 0) allowed.last = std::min(allowed.last, a);    // fixed in the previous frame: leave it above
  }
  if (allowed.first > allowed.last) return {pinned.top, overlap - pinned.bottom};
  return allowed;
}

}  // namespace

bodyPair compareBodies(const RgbaImage& previous, const RgbaImage& next) {
  bodyPair pair;
  pair.width = previous.width();
  pair.rows = previous.height();
  const int width = pair.width, rows = pair.rows;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Which bytes ever differ at the same place: one OR of XORs over all rows.
  std::vector<std::uint8_t> differ(rowBytes, 0);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* p = previous.row(previous.bounds().y0 + y);
    const std::uint8_t* n = next.row(next.bounds().y0 + y);
    std::uint8_t* d = differ.data();
    for (std::size_t i = 0; i < rowBytes; ++i) d[i] |= static_cast<std::uint8_t>(p[i] ^ n[i]);
  }
  std::vector<std::uint8_t> changed(static_cast<std::size_t>(width));
  for (int c = 0; c < width; ++c) {
    const std::uint8_t* d = &differ[static_cast<std::size_t>(c) * 4];
    changed[static_cast<std::size_t>(c)] = (d[0] | d[1] | d[2]) != 0;
  }
  const Columns columns = decidingColumns(previous, next, changed);
  pair.column0 = columns.decide0;
  pair.column1 = columns.decide1;
  pair.keep0 = columns.keep0;
  pair.keep1 = columns.keep1;
  pair.previousHash.resize(static_cast<std::size_t>(rows));
  pair.nextHash.resize(static_cast<std::size_t>(rows));
  pair.previousInk.resize(static_cast<std::size_t>(rows));
  pair.nextInk.resize(static_cast<std::size_t>(rows));
  if (pair.unchanged()) {
    pair.sameTop = pair.sameBottom = rows;
    return pair;
  }
  const std::size_t offset = static_cast<std::size_t>(pair.column0) * 4;
  const int pixels = pair.column1 - pair.column0;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* p = previous.row(previous.bounds().y0 + y) + offset;
    const std::uint8_t* n = next.row(next.bounds().y0 + y) + offset;
    pair.previousHash[static_cast<std::size_t>(y)] = hashBytes(p, static_cast<std::size_t>(pixels) * 4);
    pair.nextHash[static_cast<std::size_t>(y)] = hashBytes(n, static_cast<std::size_t>(pixels) * 4);
    pair.previousInk[static_cast<std::size_t>(y)] = rowHasInk(p, pixels);
    pair.nextInk[static_cast<std::size_t>(y)] = rowHasInk(n, pixels);
  }
  while (pair.sameTop < rows && pair.previousHash[static_cast<std::size_t>(pair.sameTop)] ==
                                    pair.nextHash[static_cast<std::size_t>(pair.sameTop)])
    ++pair.sameTop;
  while (pair.sameBottom < rows - pair.sameTop &&
         pair.previousHash[static_cast<std::size_t>(rows - 1 - pair.sameBottom)] ==
             pair.nextHash[static_cast<std::size_t>(rows - 1 - pair.sameBottom)])
    ++pair.sameBottom;
  return pair;
}

seamChoice decideSeam(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next, int estimate,
                      double scale, pinnedRows pinned) {
  seamChoice choice;
  const int rows = pair.rows;
  const int minDistance = 1, maxDistance = rows - smallestOverlap;
  if (pair.unchanged() || maxDistance < minDistance) {
    choice.overlap = estimate;
    choice.kind = estimate > 0 ? seamKind::estimate : seamKind::none;
    return choice;
  }
  std::vector<int> inkBefore(static_cast<std::size_t>(rows) + 1, 0);
  for (int y = 0; y < rows; ++y)
    inkBefore[static_cast<std::size_t>(y) + 1] =
        inkBefore[static_cast<std::size_t>(y)] + pair.nextInk[static_cast<std::size_t>(y)];
  auto inkRows = [&](Region r) {
    return inkBefore[static_cast<std::size_t>(r.y1)] - inkBefore[static_cast<std::size_t>(r.y0)];
  };
  auto showsContent = [&](Region r) { return inkRows(r) >= contentRows || inkRows(r) * 50 >= r.rows(); };

  // Exact matches over the whole range, the strongest class first: those that show content.
  std::vector<int> withContent, blankOnly;  // distances, smallest first: largest overlap first
  for (int d = minDistance; d <= maxDistance; ++d) {
    const Region r = regionAt(rows, d, pinned);
    if (r.rows() < fewestComparedRows || !hashesMatch(pair, d, r)) continue;
    (showsContent(r) ? withContent : blankOnly).push_back(d);
  }
  std::vector<int>& exact = withContent.empty() ? blankOnly : withContent;
  // A hash is not proof: the pixels must agree with the one that is taken. (The others are
  // checked only if they are taken later: a blank page can match at hundreds of distances.)
  while (!exact.empty() && !pixelsMatch(pair, previous, next, exact.front(), regionAt(rows, exact.front(), pinned)))
    exact.erase(exact.begin());
  if (!exact.empty()) {
    const int d = exact.front();
    choice.overlap = rows - d;
    choice.kind = seamKind::exact;
    choice.exactHasContent = &exact == &withContent;
    if (exact.size() > 1)
      for (int e : exact) choice.exactOverlaps.push_back(rows - e);
    choice.rows = seamRowsAt(pair, previous, next, choice.overlap, pinned);
    return choice;
  }

  // No exact match: the smallest difference among the distances the estimate and the row
  // votes propose.
  std::vector<int> candidates = votedDistances(pair, minDistance, maxDistance, pinned.top);
  if (estimate > 0) {
    const int around = static_cast<int>(std::ceil(1.0 / std::max(scale, 1e-6))) + 4;
    for (int d = rows - estimate - around; d <= rows - estimate + around; ++d)
      if (d >= minDistance && d <= maxDistance) candidates.push_back(d);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  int bestDistance = 0;
  double best = std::numeric_limits<double>::infinity();
  for (int d : candidates) {  // smallest distance first: on a tie the larger overlap stays
    const Region r = regionAt(rows, d, pinned);
    if (r.rows() < fewestComparedRows) continue;
    const double difference = rowDifference(pair, previous, next, d, r.y0, r.y1, best);
    if (difference < best) {
      best = difference;
      bestDistance = d;
    }
  }
  if (bestDistance == 0) {
    choice.overlap = estimate;
    choice.kind = estimate > 0 ? seamKind::estimate : seamKind::none;
    return choice;
  }
  const Region r = regionAt(rows, bestDistance, pinned);
  const bool trusted =
      estimate > 0 || (showsContent(r) && equalRows(pair, bestDistance, r) >= trustedEqualRows * r.rows());
  if (!trusted) return choice;
  choice.overlap = rows - bestDistance;
  choice.kind = seamKind::nearest;
  choice.difference = best;
  choice.rows = seamRowsAt(pair, previous, next, choice.overlap, pinned);
  return choice;
}

seamChoice exactSeamAt(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next, int overlap,
                       pinnedRows pinned) {
  seamChoice choice;
  const int distance = pair.rows - overlap;
  const Region r = regionAt(pair.rows, distance, pinned);
  if (pair.unchanged() || distance < 1 || r.rows() <= 0 || !hashesMatch(pair, distance, r) ||
      !pixelsMatch(pair, previous, next, distance, r))
    return choice;
  choice.overlap = overlap;
  choice.kind = seamKind::exact;
  choice.rows = seamRowsAt(pair, previous, next, overlap, pinned);
  return choice;
}

bool bodyNotMoved(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next) {
  if (pair.unchanged()) return true;
  const double still = rowDifference(pair, previous, next, 0, 0, pair.rows, std::numeric_limits<double>::infinity());
  const seamChoice moved = decideSeam(pair, previous, next, 0, 1.0, {});
  if (moved.kind == seamKind::exact && moved.exactHasContent) return false;
  if (moved.kind == seamKind::nearest && moved.difference < still) return false;
  // Nothing with content lines up better elsewhere: the body stayed if some of its content
  // rows are still in place (the rest is an animation), and moved if none is.
  for (int y = 0; y < pair.rows; ++y) {
    const auto i = static_cast<std::size_t>(y);
    if ((pair.previousInk[i] || pair.nextInk[i]) && pair.previousHash[i] == pair.nextHash[i]) return true;
  }
  return still <= 0;
}

int stillRows(const bodyPair& pair, bool atTop) {
  const int rows = atTop ? pair.sameTop : pair.sameBottom;
  if (pair.unchanged() || rows == 0 || rows > deepestFixedRows(pair.rows)) return 0;
  for (int i = 0; i < rows; ++i)
    if (pair.nextInk[static_cast<std::size_t>(atTop ? i : pair.rows - 1 - i)]) return rows;
  return 0;
}

int innerSeamDepth(int overlap, int previousRows) {
  if (overlap < 16) return 0;
  return std::min({overlap / 2, 64, std::max(0, previousRows - 1)});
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

}  // namespace scrollcap
