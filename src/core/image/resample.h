#pragma once
// The one image resampler of the program: a separable tent (bilinear) filter that widens
// to an area-weighted tent on an axis that shrinks, in integer fixed point, with the
// per-axis weights computed once per (source, destination) length pair and cached.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/image/image.h"

namespace scrollcap {

// Tent weights of one axis. Every destination pixel has a run of consecutive source
// pixels whose weights sum to exactly `one`, so a flat image stays flat to the bit.
class TentWeights {
 public:
  static constexpr int bits = 14;
  static constexpr std::int32_t one = std::int32_t{1} << bits;

  TentWeights(int sourceLength, int destLength);

  // Shared, cached per thread: callers resize frames of the same size over and over.
  static std::shared_ptr<const TentWeights> get(int sourceLength, int destLength);

  int sourceLength() const { return sourceLength_; }
  int destLength() const { return static_cast<int>(first_.size()); }
  bool identity() const { return sourceLength_ == destLength(); }
  // Source index of the first tap of destination pixel d, and its taps.
  int first(int d) const { return first_[d]; }
  int count(int d) const { return offset_[d + 1] - offset_[d]; }
  const std::int32_t* taps(int d) const { return weights_.data() + offset_[d]; }

 private:
  int sourceLength_ = 0;
  std::vector<int> first_;
  std::vector<int> offset_;  // destLength + 1 entries into weights_
  std::vector<std::int32_t> weights_;
};

// Which code resamples four-channel pictures whose height does not grow (the recorder's
// frames); every kernel gives the plain code's bytes. Other pictures take the plain code.
enum class resampleKernel { automatic, plain, sse41, avx2 };
const char* resampleKernelName(resampleKernel kernel);
// The kernel `automatic` picks on this machine.
resampleKernel bestResampleKernel();

// Resamples a sourceWidth × sourceHeight picture of `channels` bytes a pixel (1 to 4) onto
// the whole destination, overwriting it. Strides are in bytes. Sizes must be positive.
// With `threads` above 1, a kernel other than plain shares the destination rows out among
// that many threads (this one and helpers it starts and joins); the bytes do not change.
void resampleTent(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride, int channels,
                  resampleKernel kernel = resampleKernel::automatic, int threads = 1);

// Destination row of a vertical tent over rows of `elements` bytes, the first at `top` and
// the others `stride` bytes apart: each value is min(255, (Σ weights[i] × row i + half) >>
// shift) over `count` rows. `pairs` (from packTentPairs) or null: with it, SSE2 takes two
// rows at a time. The frame analysis reduces its views with this kernel too, on its own
// weights.
void verticalTentRow(const std::uint8_t* top, std::ptrdiff_t stride, int elements, const std::int32_t* weights,
                     const std::int32_t* pairs, int count, int shift, std::uint8_t* dst);
// Packs weights 2i and 2i + 1 low / high into pairs[i] ((count + 1) / 2 words, 0 past the
// last weight). False when a weight does not fit a non-negative 16-bit lane: the pairs must
// then not be used (only then could the saturating packs differ from the plain sums).
bool packTentPairs(const std::int32_t* weights, int count, std::int32_t* pairs);

// A width × height gray image at (0, 0) resampled from all of `source`; `source` itself
// (shared pixels, its own bounds) when it already has that size and stride == width, so the
// caller must not write to the result. An empty source gives a black image; a size that is
// not positive gives an empty image.
GrayImage resizeGray(const GrayImage& source, int width, int height);

}  // namespace scrollcap
