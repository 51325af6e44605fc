#pragma once
// The steps of stitching that the whole-run stitcher and the one working while frames
// arrive share, so that both decide alike.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/image/image.h"
#include "core/scrollcap/seam.h"

namespace scrollcap::stitch_steps {

inline constexpr int historyLength = 4;
// Below this many body rows between header and footer the whole frame is the body.
inline constexpr int shortestBody = 41;

// One side's static edge over the frames so far: each frame is compared with the one
// before, and the height only shrinks. Frames of one size.
class edgeSide {
 public:
  explicit edgeSide(bool bottom) : bottom_(bottom) {}
  void add(const RgbaImage& frame);
  int rows() const { return rows_; }

 private:
  bool bottom_;
  int rows_ = 0;
  bool started_ = false;
  GrayImage previous_;
};

// Rows at the top (or bottom) of a pair's next (previous) body that stay in place while the
// rest scrolls and show something; 0 when there are none or more than `cap`.
int pinnedRows(const bodyPair& pair, bool atTop, int cap);

// How many rows the previous band, `lastRows` high, gives up to the next one at seam `c`,
// kept clear of rows that do not scroll with the content.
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
  std::vector<seamChoice> take() { return std::move(choices_); }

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

}  // namespace scrollcap::stitch_steps
