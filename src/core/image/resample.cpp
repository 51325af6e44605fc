#include "core/image/resample.h"
#include "core/image/resample_rows.h"
#include "core/image/size_cache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  static SizeCache<TentWeights, 64> cache;
  return cache.get(sourceLength, destLength,
                   [&] { return std::make_shared<const TentWeights>(sourceLength, destLength); });
}

namespace {

using resample_internal::midBits;

template <class Out>
constexpr std::int32_t outMax() {
  return std::is_same_v<Out, std::uint8_t> ? 255 : (255 << midBits);
}

#if defined(__SSE2__)
// The taps of one axis as 16-bit weights for pmaddwd, each pixel's run padded with zeros to
// whole groups of 8, for gray rows. Built from TentWeights, so the sums are the same integers.
struct PackedTaps {
  std::vector<int> offset;  // destLength + 1 entries into weights, multiples of 8
  std::vector<std::int16_t> weights;
  // Pixels [0, vectorEnd) read whole groups inside the source row; the rest go scalar.
  int vectorEnd = 0;
  // All weights lie in 0 … 32767: the sums stay non-negative, so saturating packs clamp.
  bool usable = true;

  explicit PackedTaps(const TentWeights& w) {
    const int n = w.destLength();
    offset.push_back(0);
    vectorEnd = n;
    for (int d = 0; d < n; ++d) {
      const int count = w.count(d), groups = (count + 7) / 8;
      usable = usable && count > 0;
      for (int i = 0; i < groups * 8; ++i) {
        const std::int32_t v = i < count ? w.taps(d)[i] : 0;
        usable = usable && v >= 0 && v <= 32767;
        weights.push_back(static_cast<std::int16_t>(v));
      }
      offset.push_back(static_cast<int>(weights.size()));
      if (w.first(d) + groups * 8 > w.sourceLength()) vectorEnd = std::min(vectorEnd, d);
    }
  }

  static std::shared_ptr<const PackedTaps> get(const TentWeights& w) {
    static SizeCache<PackedTaps, 64> cache;
    return cache.get(w.sourceLength(), w.destLength(), [&] { return std::make_shared<const PackedTaps>(w); });
  }
};

// Eight consecutive samples as 16-bit lanes: bytes, or intermediate values up to 32640.
template <class In>
__m128i loadEight(const In* p) {
  if constexpr (sizeof(In) == 1)
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// horizontalPass for one channel into bytes, four destination pixels at a time; returns the
// first pixel left to the scalar loop.
template <class In>
int horizontalGrayVector(const In* src, const TentWeights& wx, const PackedTaps& packed, std::uint8_t* dst, int shift) {
  const __m128i half = _mm_set1_epi32(std::int32_t{1} << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  auto sum = [&](int x) {
    const In* s = src + wx.first(x);
    const std::int16_t* w = packed.weights.data() + packed.offset[static_cast<std::size_t>(x)];
    const int taps = packed.offset[static_cast<std::size_t>(x) + 1] - packed.offset[static_cast<std::size_t>(x)];
    __m128i acc = _mm_madd_epi16(loadEight(s), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
    for (int i = 8; i < taps; i += 8)
      acc = _mm_add_epi32(acc,
                          _mm_madd_epi16(loadEight(s + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i))));
    return acc;
  };
  int x = 0;
  for (; x + 4 <= packed.vectorEnd; x += 4) {
    const __m128i a0 = sum(x), a1 = sum(x + 1), a2 = sum(x + 2), a3 = sum(x + 3);
    const __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(a0, a1), _mm_unpackhi_epi32(a0, a1));
    const __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(a2, a3), _mm_unpackhi_epi32(a2, a3));
    __m128i r = _mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
    r = _mm_sra_epi32(_mm_add_epi32(r, half), count);
    r = _mm_packs_epi32(r, r);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(r, r));
    std::memcpy(dst + x, &bytes, 4);
  }
  return x;
}
#endif

// Each row of `rows` rows: width source pixels → wx.destLength() pixels.
template <class In, class Out>
void horizontalPass(const In* in, std::ptrdiff_t inStride, int rows, const TentWeights& wx, int channels, Out* out,
                    std::ptrdiff_t outStride, int shift) {
  const std::int32_t half = std::int32_t{1} << (shift - 1);
  const int destWidth = wx.destLength();
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Out, std::uint8_t>) {
    if (channels == 1) {
      const auto packed = PackedTaps::get(wx);
      if (packed->usable) {
        for (int y = 0; y < rows; ++y) {
          const In* src = in + y * inStride;
          Out* dst = out + y * outStride;
          for (int x = horizontalGrayVector(src, wx, *packed, dst, shift); x < destWidth; ++x) {
            const In* s = src + wx.first(x);
            const std::int32_t* k = wx.taps(x);
            std::int32_t acc = 0;
            for (int i = 0; i < wx.count(x); ++i) acc += k[i] * static_cast<std::int32_t>(s[i]);
            dst[x] = static_cast<Out>(std::min((acc + half) >> shift, outMax<Out>()));
          }
        }
        return;
      }
    }
  }
#endif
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

#if defined(__SSE2__)
// Values [0, n) of a vertical tent row from bytes, 16 at a time: pmaddwd on two interleaved
// source rows gives pixel(a) × w(a) + pixel(b) × w(b) per 32-bit lane, the same integers as
// the plain sums. Returns the first value left to the plain loop.
template <class Out>
int verticalTentVector(const std::uint8_t* top, std::ptrdiff_t stride, int elements, const std::int32_t* pairs,
                       int count, int shift, Out* dst) {
  const int pairCount = (count + 1) / 2;
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(std::int32_t{1} << (shift - 1));
  const __m128i bits = _mm_cvtsi32_si128(shift);
  int x = 0;
  for (; x + 16 <= elements; x += 16) {
    __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    for (int p = 0; p < pairCount; ++p) {
      const std::uint8_t* a = top + 2 * p * stride + x;
      // A lone last tap pairs with itself at weight 0, never reading past its rows.
      const std::uint8_t* b = 2 * p + 1 < count ? a + stride : a;
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
      const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);
      const __m128i weight = _mm_set1_epi32(pairs[p]);
      acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), weight));
      acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), weight));
      acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), weight));
      acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), weight));
    }
    acc0 = _mm_sra_epi32(_mm_add_epi32(acc0, half), bits);
    acc1 = _mm_sra_epi32(_mm_add_epi32(acc1, half), bits);
    acc2 = _mm_sra_epi32(_mm_add_epi32(acc2, half), bits);
    acc3 = _mm_sra_epi32(_mm_add_epi32(acc3, half), bits);
    // The sums are not negative, so signed saturation then min() is std::min with outMax.
    const __m128i first = _mm_packs_epi32(acc0, acc1), second = _mm_packs_epi32(acc2, acc3);
    if constexpr (std::is_same_v<Out, std::uint8_t>) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(first, second));
    } else {
      const __m128i most = _mm_set1_epi16(static_cast<std::int16_t>(outMax<Out>()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_min_epi16(first, most));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 8), _mm_min_epi16(second, most));
    }
  }
  return x;
}
#endif

// One destination row: a weighted sum of `count` whole source rows of `elements` values.
template <class In, class Out>
void tentRow(const In* top, std::ptrdiff_t stride, int elements, const std::int32_t* weights, const std::int32_t* pairs,
             int count, int shift, Out* dst) {
  int x = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<In, std::uint8_t>)
    if (pairs) x = verticalTentVector(top, stride, elements, pairs, count, shift, dst);
#endif
  // What is left, row by row into a block of 32-bit sums, which the compiler vectorises.
  const std::int32_t half = std::int32_t{1} << (shift - 1);
  constexpr int block = 256;
  std::int32_t acc[block];
  for (; x < elements; x += block) {
    const int n = std::min(block, elements - x);
    std::fill(acc, acc + n, 0);
    for (int i = 0; i < count; ++i) {
      const In* row = top + static_cast<std::ptrdiff_t>(i) * stride + x;
      const std::int32_t weight = weights[i];
      for (int j = 0; j < n; ++j) acc[j] += weight * static_cast<std::int32_t>(row[j]);
    }
    for (int j = 0; j < n; ++j) dst[x + j] = static_cast<Out>(std::min((acc[j] + half) >> shift, outMax<Out>()));
  }
}

template <class In, class Out>
void verticalPass(const In* in, std::ptrdiff_t inStride, int elements, const TentWeights& wy, Out* out,
                  std::ptrdiff_t outStride, int shift) {
  // A row whose taps do not fit here goes the plain way.
  constexpr int mostPairs = 64;
  std::int32_t pairs[mostPairs];
  for (int y = 0; y < wy.destLength(); ++y) {
    const int count = wy.count(y);
    const bool packed =
        std::is_same_v<In, std::uint8_t> && (count + 1) / 2 <= mostPairs && packTentPairs(wy.taps(y), count, pairs);
    tentRow(in + wy.first(y) * inStride, inStride, elements, wy.taps(y), packed ? pairs : nullptr, count, shift,
            out + y * outStride);
  }
}

}  // namespace

void resampleTent(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride, int channels,
                  resampleKernel kernel, int threads) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0 || channels < 1) return;
  if (channels == 4 && resample_internal::resampleRgbaRows(source, sourceWidth, sourceHeight, sourceStride, dest,
                                                           destWidth, destHeight, destStride, kernel, threads))
    return;
  // The plain code: what every kernel must match.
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
    verticalPass(source, sourceStride, sourceWidth * channels, *wy, mid.data(), midStride, TentWeights::bits - midBits);
    horizontalPass(mid.data(), midStride, destHeight, *wx, channels, dest, destStride, TentWeights::bits + midBits);
  } else {
    const std::ptrdiff_t midStride = static_cast<std::ptrdiff_t>(destWidth) * channels;
    std::vector<std::uint16_t> mid(static_cast<std::size_t>(midStride) * sourceHeight);
    horizontalPass(source, sourceStride, sourceHeight, *wx, channels, mid.data(), midStride,
                   TentWeights::bits - midBits);
    verticalPass(mid.data(), midStride, destWidth * channels, *wy, dest, destStride, TentWeights::bits + midBits);
  }
}

void verticalTentRow(const std::uint8_t* top, std::ptrdiff_t stride, int elements, const std::int32_t* weights,
                     const std::int32_t* pairs, int count, int shift, std::uint8_t* dst) {
  tentRow(top, stride, elements, weights, pairs, count, shift, dst);
}

bool packTentPairs(const std::int32_t* weights, int count, std::int32_t* pairs) {
  bool fits = true;
  for (int p = 0; p < (count + 1) / 2; ++p) {
    const std::int32_t a = weights[2 * p], b = 2 * p + 1 < count ? weights[2 * p + 1] : 0;
    fits = fits && a >= 0 && a <= 32767 && b >= 0 && b <= 32767;
    pairs[p] = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 16));
  }
  return fits;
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
