#pragma once
// How many rows at the bottom of one frame reappear at the top of the next: searched on
// reduced copies of the frames, first for tiny scrolls, then by a scored scan.
#include <cstdint>
#include <span>
#include <vector>

#include "core/image/image.h"

namespace scrollcap {

// The reduced form of one frame. Buffers are width × height bytes (profile: height
// entries), row-major without gaps.
struct matchFrame {
  std::vector<std::uint8_t> gray;
  std::vector<std::uint8_t> edges;
  std::vector<std::uint8_t> activity;  // 1 where the pixel shows ink or an edge
  std::vector<double> profile;         // per row: the summed activity / (100 × width)
  int width = 0;
  int height = 0;
  int originalHeight = 0;
  double scale = 0;  // width / the frame's width
};

struct overlapScore {
  int overlap = 0;        // frame pixels
  double score = 0;       // mismatch; lower is better
  double confidence = 0;  // 0 … 1: how much content the overlap region shows
};

matchFrame makeMatchFrame(const RgbaImage& frame);
// Overlap in frame pixels between two frames of the same width, `previous` higher in the
// content; 0 when none can be trusted.
int findLegacyOverlap(const matchFrame& previous, const matchFrame& next);
// The overlap for a scroll of at most tinyShiftLimit pixels, or 0.
int tinyLegacyOverlap(const matchFrame& previous, const matchFrame& next);
// Score of an overlap of `rows` reduced rows (its `overlap` left 0).
overlapScore scoreLegacyOverlap(const matchFrame& previous, const matchFrame& next, int rows);
// The largest overlap among the near-best candidates that show enough content; 0 for none.
int selectLegacyOverlap(std::span<const overlapScore> scores);

}  // namespace scrollcap
