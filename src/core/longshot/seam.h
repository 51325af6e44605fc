#pragma once
// Where two consecutive bodies of a long screenshot meet, decided on their full-resolution
// rows. The reduced search of overlap.h gives a first estimate and says whether an overlap
// can be trusted at all; this unit finds the exact row: exact matches over the whole
// allowed range (by row hashes, checked pixel by pixel), otherwise the candidate with the
// smallest pixel difference. Columns that only a scroll bar's thumb moves, rows a sticky
// bar covers and small changing areas do not decide a seam.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/image/image.h"

namespace scrollcap {

// How a seam was decided, for reports.
enum class seamKind {
  exact,        // every compared pixel equal, at one overlap only (or the largest of several)
  runDistance,  // several exact overlaps; the one that scrolls as far as the run's other steps
  nearest,      // no exact match; the smallest full-resolution difference
  estimate,     // the reduced estimate alone: nothing could be compared at full resolution
  none,         // no overlap can be trusted: the whole body is appended
  notMoved,     // the body did not move: the frame is skipped
};

// The two bodies seen at full resolution, once per pair.
struct bodyPair {
  int width = 0, rows = 0;
  // Columns that decide: those that change between the two bodies, less narrow edge bands
  // that change without holding content (a scroll bar's thumb). Empty when the bodies are
  // the same at the same place.
  int column0 = 0, column1 = 0;
  int keep0 = 0, keep1 = 0;  // all columns less such thumb bands: where the picture's rows must agree
  std::vector<std::uint64_t> previousHash, nextHash;  // per row, over the deciding columns
  std::vector<std::uint8_t> previousInk, nextInk;     // 1 where the row is not one colour
  int sameTop = 0, sameBottom = 0;                    // leading / trailing rows equal at the same place
  bool unchanged() const { return column1 <= column0; }
};

bodyPair compareBodies(const RgbaImage& previous, const RgbaImage& next);

// Rows at the top of `next` and at the bottom of `previous` that do not scroll with the
// content (a header that became sticky, a bar that appeared at the bottom): they are left
// out of the comparison, and the seam is kept clear of them.
struct pinnedRows {
  int top = 0;     // of the next body
  int bottom = 0;  // of the previous body
};

// The rows of the next body (counted from its top, within the overlap) where its band may
// begin, so that neither body brings rows that do not scroll with the content: a sticky bar
// at the top of the next body, a bar or a floating button low in the previous one.
struct seamRows {
  int first = 0, last = 0;
};

struct seamChoice {
  int overlap = 0;
  seamKind kind = seamKind::none;
  double difference = 0;  // mean absolute difference per colour channel over the compared pixels
  seamRows rows;          // where the next body's band may begin
  // All exact overlaps of the strongest class when there are several (largest first), so
  // that the run's scroll distance can choose among them. Only `overlap` itself has been
  // checked pixel by pixel.
  std::vector<int> exactOverlaps;
  bool exactHasContent = false;  // those overlaps show content, not blank rows only
};

// `estimate`: the reduced search's overlap (0: it trusted none); `scale` its reduction.
seamChoice decideSeam(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next, int estimate,
                      double scale, pinnedRows pinned);

// The seam at `overlap` when every compared pixel there is equal (kind exact), else a choice
// of kind none: for taking one of several exact overlaps that the run's distance names.
seamChoice exactSeamAt(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next, int overlap,
                       pinnedRows pinned);

// Whether `next` shows the same content as `previous` at the same place: no other
// alignment matches it better.
bool bodyNotMoved(const bodyPair& pair, const RgbaImage& previous, const RgbaImage& next);

// Rows at the top of the pair's next body (`atTop`), or at the bottom of its previous one,
// that stay in place while the rest scrolls and show something: a header that became
// sticky, a bar that appeared at the bottom. 0 when there are none, or more than a fixed
// edge may hold.
int stillRows(const bodyPair& pair, bool atTop);

// How far the seam moves up into an overlap: the last rows of the overlap are then taken
// from the newer frame.
int innerSeamDepth(int overlap, int previousRows);
// How many rows the previous band, `lastRows` high, gives up to the next one at seam `c`:
// innerSeamDepth, kept clear of rows that do not scroll with the content.
int seamDepth(const seamChoice& c, int lastRows);

// Seams with several exact overlaps (blank or repeating content) take the one that scrolls
// as far as the run's other steps: the latest unambiguous one before it, else the first
// after it. Blank-only ones without such a distance place nothing. Seams come in order and
// are settled as soon as what they depend on is known.
class seamSettler {
 public:
  explicit seamSettler(int bodyRows) : bodyRows_(bodyRows) {}
  // The next seam, in order; the first joins the second body to the first.
  void decided(seamChoice c) { choices_.push_back(std::move(c)); }
  std::size_t decidedCount() const { return choices_.size(); }
  // Seams [0, settledCount()) are final.
  std::size_t settledCount() const { return settled_; }
  const seamChoice& operator[](std::size_t i) const { return choices_[i]; }

  // Settles the seams that can be; with `all` (no seam will follow) every one.
  // `exactAt(i, overlap)` is seam i taken at that overlap, or a choice of kind none when its
  // pixels do not all agree.
  template <class ExactAt>
  void settle(bool all, ExactAt&& exactAt) {
    for (; settled_ < choices_.size(); ++settled_) {
      seamChoice& c = choices_[settled_];
      if (unambiguous(c)) {
        runDistance_ = bodyRows_ - c.overlap;
        continue;
      }
      if (c.kind != seamKind::exact) continue;
      int distance = runDistance_;
      for (std::size_t j = settled_ + 1; j < choices_.size() && distance == 0; ++j)
        if (unambiguous(choices_[j])) distance = bodyRows_ - choices_[j].overlap;
      if (distance == 0 && !all) return;  // a later seam may still name the distance
      const std::vector<int> options = c.exactOverlaps.empty() ? std::vector<int>{c.overlap} : c.exactOverlaps;
      seamChoice taken;
      if (distance > 0 && std::find(options.begin(), options.end(), bodyRows_ - distance) != options.end())
        taken = exactAt(settled_, bodyRows_ - distance);
      if (taken.kind == seamKind::exact) {
        c = taken;
        c.kind = seamKind::runDistance;
        runDistance_ = distance;
      } else if (!c.exactHasContent) {
        c = seamChoice{};
      }
    }
  }

 private:
  static bool unambiguous(const seamChoice& c) {
    return (c.kind == seamKind::exact && c.exactHasContent && c.exactOverlaps.empty()) || c.kind == seamKind::nearest;
  }
  int bodyRows_;
  int runDistance_ = 0;
  std::size_t settled_ = 0;
  std::vector<seamChoice> choices_;
};

}  // namespace scrollcap
