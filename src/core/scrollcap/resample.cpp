#include "core/scrollcap/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace scrollcap {

TentWeights::TentWeights(int sourceLength, int destLength) : sourceLength_(std::max(sourceLength, 0)) {
  destLength = std::max(destLength, 0);
  first_.resize(destLength);
  offset_.assign(destLength + 1, 0);
  if (sourceLength_ == 0) {
    // Nothing to read from; every destination pixel gets no taps.
    return;
  }
  const double scale = static_cast<double>(sourceLength_) / destLength;
  // Shrinking widens the tent so that every source pixel lands under some destination pixel.
  const double radius = std::max(scale, 1.0);
  std::vector<double> w;
  for (int d = 0; d < destLength; ++d) {
    const double centre = (d + 0.5) * scale;
    int lo = std::max(0, static_cast<int>(std::floor(centre - radius)));
    int hi = std::min(sourceLength_, static_cast<int>(std::ceil(centre + radius)) + 1);
    w.clear();
    for (int s = lo; s < hi; ++s) w.push_back(std::max(0.0, 1.0 - std::abs(s + 0.5 - centre) / radius));
    // Drop the zero taps at the ends so the inner loops only touch contributing pixels.
    int a = 0, b = static_cast<int>(w.size());
    while (a < b && w[a] <= 0.0) ++a;
    while (b > a && w[b - 1] <= 0.0) --b;
    if (a == b) {
      // Cannot happen for a centre inside the source, but never leave a pixel without a tap.
      const int nearest = std::clamp(static_cast<int>(centre), 0, sourceLength_ - 1);
      first_[d] = nearest;
      weights_.push_back(one);
      offset_[d + 1] = static_cast<int>(weights_.size());
      continue;
    }
    double total = 0;
    for (int i = a; i < b; ++i) total += w[i];
    first_[d] = lo + a;
    const std::size_t start = weights_.size();
    std::int32_t sum = 0;
    for (int i = a; i < b; ++i) {
      const auto fixed = static_cast<std::int32_t>(std::lround(w[i] / total * one));
      weights_.push_back(fixed);
      sum += fixed;
    }
    // Give the rounding remainder to the heaviest tap: the sum must be exactly `one`.
    auto heaviest = std::max_element(weights_.begin() + static_cast<std::ptrdiff_t>(start), weights_.end());
    *heaviest += one - sum;
    offset_[d + 1] = static_cast<int>(weights_.size());
  }
}

std::shared_ptr<const TentWeights> TentWeights::get(int sourceLength, int destLength) {
  struct Entry {
    int source = -1, dest = -1;
    std::shared_ptr<const TentWeights> weights;
  };
  // Per thread, so no locking; a few entries cover both axes of the sizes a run uses.
  thread_local std::array<Entry, 8> cache;
  thread_local std::size_t next = 0;
  for (const Entry& e : cache)
    if (e.source == sourceLength && e.dest == destLength) return e.weights;
  Entry& slot = cache[next];
  next = (next + 1) % cache.size();
  slot = {sourceLength, destLength, std::make_shared<const TentWeights>(sourceLength, destLength)};
  return slot.weights;
}

namespace {

// Intermediate rows keep 7 bits below the byte so the second pass rounds only once:
// a value of 255 becomes 32640, and 32640 × `one` still fits a signed 32-bit sum.
constexpr int midBits = 7;

template <class Out>
constexpr std::int32_t outMax() {
  return std::is_same_v<Out, std::uint8_t> ? 255 : (255 << midBits);
}

// Each row of `rows` rows: width source pixels → wx.destLength() pixels.
template <class In, class Out>
void horizontalPass(const In* in, std::ptrdiff_t inStride, int rows, const TentWeights& wx, int channels, Out* out,
                    std::ptrdiff_t outStride, int shift) {
  const std::int32_t half = std::int32_t{1} << (shift - 1);
  const int destWidth = wx.destLength();
  for (int y = 0; y < rows; ++y) {
    const In* src = in + y * inStride;
    Out* dst = out + y * outStride;
    for (int x = 0; x < destWidth; ++x) {
      const In* s = src + static_cast<std::ptrdiff_t>(wx.first(x)) * channels;
      const std::int32_t* k = wx.taps(x);
      const int n = wx.count(x);
      for (int c = 0; c < channels; ++c) {
        std::int32_t acc = 0;
        for (int i = 0; i < n; ++i) acc += k[i] * static_cast<std::int32_t>(s[i * channels + c]);
        dst[x * channels + c] = static_cast<Out>(std::min((acc + half) >> shift, outMax<Out>()));
      }
    }
  }
}

// Row-wise: each destination row is a weighted sum of whole source rows of `elements`
// values, which the compiler vectorises.
template <class In, class Out>
void verticalPass(const In* in, std::ptrdiff_t inStride, int elements, const TentWeights& wy, Out* out,
                  std::ptrdiff_t outStride, int shift) {
  const std::int32_t half = std::int32_t{1} << (shift - 1);
  std::vector<std::int32_t> acc(elements);
  for (int y = 0; y < wy.destLength(); ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    const std::int32_t* k = wy.taps(y);
    const int n = wy.count(y);
    for (int i = 0; i < n; ++i) {
      const In* src = in + (wy.first(y) + i) * inStride;
      const std::int32_t weight = k[i];
      for (int x = 0; x < elements; ++x) acc[x] += weight * static_cast<std::int32_t>(src[x]);
    }
    Out* dst = out + y * outStride;
    for (int x = 0; x < elements; ++x) dst[x] = static_cast<Out>(std::min((acc[x] + half) >> shift, outMax<Out>()));
  }
}

}  // namespace

void resampleTent(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride, int channels) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0 || channels < 1) return;
  const bool sameWidth = sourceWidth == destWidth, sameHeight = sourceHeight == destHeight;
  if (sameWidth && sameHeight) {
    const std::size_t rowBytes = static_cast<std::size_t>(destWidth) * channels;
    for (int y = 0; y < destHeight; ++y) std::memcpy(dest + y * destStride, source + y * sourceStride, rowBytes);
    return;
  }
  const auto wy = TentWeights::get(sourceHeight, destHeight);
  const auto wx = TentWeights::get(sourceWidth, destWidth);
  if (sameHeight) {
    horizontalPass(source, sourceStride, sourceHeight, *wx, channels, dest, destStride, TentWeights::bits);
    return;
  }
  if (sameWidth) {
    verticalPass(source, sourceStride, sourceWidth * channels, *wy, dest, destStride, TentWeights::bits);
    return;
  }
  // Both axes change. The horizontal pass is the scalar one, so run it on whichever side
  // has fewer rows: after the vertical pass when shrinking vertically, before it otherwise.
  if (destHeight <= sourceHeight) {
    const std::ptrdiff_t midStride = static_cast<std::ptrdiff_t>(sourceWidth) * channels;
    std::vector<std::uint16_t> mid(static_cast<std::size_t>(midStride) * destHeight);
    verticalPass(source, sourceStride, sourceWidth * channels, *wy, mid.data(), midStride,
                 TentWeights::bits - midBits);
    horizontalPass(mid.data(), midStride, destHeight, *wx, channels, dest, destStride, TentWeights::bits + midBits);
  } else {
    const std::ptrdiff_t midStride = static_cast<std::ptrdiff_t>(destWidth) * channels;
    std::vector<std::uint16_t> mid(static_cast<std::size_t>(midStride) * sourceHeight);
    horizontalPass(source, sourceStride, sourceHeight, *wx, channels, mid.data(), midStride,
                   TentWeights::bits - midBits);
    verticalPass(mid.data(), midStride, destWidth * channels, *wy, dest, destStride, TentWeights::bits + midBits);
  }
}

GrayImage resizeGray(const GrayImage& source, int width, int height) {
  if (source.width() == width && source.height() == height && source.stride() == width && !source.empty())
    return source;
  if (width <= 0 || height <= 0) return GrayImage{};
  GrayImage dest(width, height);
  if (source.empty()) return dest;
  resampleTent(source.row(source.bounds().y0), source.width(), source.height(), source.stride(), dest.row(0), width,
               height, dest.stride(), 1);
  return dest;
}

}  // namespace scrollcap
