// Four-channel resampling that shrinks vertically: the recorder scales every frame of a
// screen larger than the video this way, so it runs in SIMD. Each destination row is made
// whole, the vertical tent into one row of intermediate values and then the horizontal tent
// from it, so the intermediate row stays in cache and rows can be shared out among threads.
// The integers are the plain two-pass code's (same weights, same passes in the same order,
// same rounding and clamping), so the bytes are too; the tests compare them over many sizes.
#include "core/image/resample_rows.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/image/size_cache.h"

#if defined(__x86_64__) || defined(_M_X64)
#define SCROLLCAP_RESAMPLE_X86 1
#include <immintrin.h>
// GCC may spill 256-bit registers to 32-byte aligned stack slots that the Windows x64 ABI
// does not align (GCC bug 54412); Windows builds assemble every aligned vector move as an
// unaligned one (SCROLLCAP_UNALIGNED_VECTOR_MOVES), which makes such a spill harmless.
#if !defined(_WIN32) || defined(SCROLLCAP_UNALIGNED_VECTOR_MOVES)
#define SCROLLCAP_RESAMPLE_AVX2 1
#endif
#endif

namespace scrollcap {

namespace resample_internal {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

constexpr int channels = 4;
// The largest intermediate value, 255 << midBits.
constexpr std::int32_t midMax = 255 << midBits;

// The intermediate row: a source row's values as 16-bit numbers, each pair of pixels
// interleaved channel by channel (c0 of the even pixel, c0 of the odd one, c1 of the even, …)
// so that one pmaddwd weighs two neighbouring pixels at once. An odd width ends with a zero
// pixel. This is where pixel p's channel c lies.
constexpr std::size_t midIndex(int p, int c) { return static_cast<std::size_t>(8 * (p / 2) + 2 * c + p % 2); }
// The first element of `p` on a 64-byte boundary; `p` has room for that.
template <class T>
T* alignedToLine(T* p) {
  const auto skip = (64 - reinterpret_cast<std::uintptr_t>(p) % 64) % 64;
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + skip);
}
// Byte order that turns two RGBA pixels of 16-bit values into that form.
#define SCROLLCAP_INTERLEAVE 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15

// The horizontal taps laid out for pmaddwd on the intermediate row. Every destination pixel
// reads the same number of source pixels, 4 × quads, from an even pixel on, with its own
// weights in place and zeros around them; a window that would run past the row's end
// starts earlier instead, so no read leaves the row.
struct ColumnTaps {
  int quads = 0;
  std::vector<int> start;  // where each pixel's window starts in the intermediate row
  // For each destination pixel and each quad, eight 32-bit words: the two 16-bit weights of
  // the quad's first pair four times (once per channel), then those of its second pair.
  std::int32_t* words = nullptr;  // in storage, on a cache-line boundary so no load splits a line
  std::vector<std::int32_t> storage;
  // Weights within 0 … 32767 and a row long enough for the window; otherwise the plain code runs.
  bool usable = false;

  explicit ColumnTaps(const TentWeights& w) {
    const int n = w.destLength(), length = (w.sourceLength() + 1) / 2 * 2;
    int most = 0;
    usable = n > 0;
    for (int d = 0; d < n; ++d) {
      most = std::max(most, w.first(d) % 2 + w.count(d));
      usable = usable && w.count(d) > 0;
    }
    const int taps = (most + 3) / 4 * 4;
    usable = usable && taps <= length;
    if (!usable) return;
    quads = taps / 4;
    start.resize(static_cast<std::size_t>(n));
    storage.assign(static_cast<std::size_t>(n) * quads * 8 + 15, 0);
    words = alignedToLine(storage.data());
    std::vector<std::int32_t> padded(static_cast<std::size_t>(taps));
    for (int d = 0; d < n; ++d) {
      const int from = std::min(w.first(d) / 2 * 2, length - taps);
      start[static_cast<std::size_t>(d)] = from * channels;
      std::fill(padded.begin(), padded.end(), 0);
      for (int i = 0; i < w.count(d); ++i) {
        const std::int32_t v = w.taps(d)[i];
        usable = usable && v >= 0 && v <= 32767;
        padded[static_cast<std::size_t>(w.first(d) - from + i)] = v;
      }
      for (int p = 0; p < taps / 2; ++p) {
        const auto word = static_cast<std::int32_t>(static_cast<std::uint32_t>(padded[2 * p]) |
                                                    static_cast<std::uint32_t>(padded[2 * p + 1]) << 16);
        std::fill_n(words + static_cast<std::size_t>(d) * quads * 8 + static_cast<std::size_t>(p) * 4, 4, word);
      }
    }
  }

  ColumnTaps(const ColumnTaps&) = delete;
  ColumnTaps& operator=(const ColumnTaps&) = delete;

  static std::shared_ptr<const ColumnTaps> get(const TentWeights& w) {
    static SizeCache<ColumnTaps, 64> cache;
    return cache.get(w.sourceLength(), w.destLength(), [&] { return std::make_shared<const ColumnTaps>(w); });
  }
};

// The vertical taps of every destination row as packTentPairs words.
struct RowTaps {
  std::vector<int> offset;  // destLength + 1 entries into pairs
  std::vector<std::int32_t> pairs;
  // Weights of 0 … 32767 that sum to `one`: then no intermediate value exceeds midMax, so
  // the plain code's clamp never acts and the vector code leaves it out. Otherwise the plain
  // code runs.
  bool usable = true;

  explicit RowTaps(const TentWeights& w) {
    offset.push_back(0);
    for (int d = 0; d < w.destLength(); ++d) {
      const std::size_t at = pairs.size();
      pairs.resize(at + static_cast<std::size_t>((w.count(d) + 1) / 2));
      usable = usable && w.count(d) > 0 && packTentPairs(w.taps(d), w.count(d), pairs.data() + at);
      std::int64_t sum = 0;
      for (int i = 0; i < w.count(d); ++i) sum += w.taps(d)[i];
      usable = usable && sum == TentWeights::one;
      offset.push_back(static_cast<int>(pairs.size()));
    }
  }

  static std::shared_ptr<const RowTaps> get(const TentWeights& w) {
    static SizeCache<RowTaps, 64> cache;
    return cache.get(w.sourceLength(), w.destLength(), [&] { return std::make_shared<const RowTaps>(w); });
  }
};

// What every row of one call needs.
struct Plan {
  const u8* source;
  std::ptrdiff_t sourceStride;
  int sourceWidth;
  u8* dest;
  std::ptrdiff_t destStride;
  const TentWeights* wx;
  const TentWeights* wy;  // null when the height stays: the source rows are only widened
  const ColumnTaps* columns;
  const RowTaps* rows;
};

// The plain sums for what the vector loops leave: the intermediate values of pixels from
// `from` (even) on, with the zero pixel of an odd width, and destination pixels from `from` on.
void verticalRest(const u8* top, std::ptrdiff_t stride, int width, const std::int32_t* weights, int count, int from,
                  u16* mid) {
  constexpr int shift = TentWeights::bits - midBits;
  for (int p = from; p < width; ++p)
    for (int c = 0; c < channels; ++c) {
      std::int32_t acc = 0;
      for (int i = 0; i < count; ++i) acc += weights[i] * static_cast<std::int32_t>(top[i * stride + p * channels + c]);
      mid[midIndex(p, c)] = static_cast<u16>(std::min((acc + (1 << (shift - 1))) >> shift, midMax));
    }
  if (width % 2)
    for (int c = 0; c < channels; ++c) mid[midIndex(width, c)] = 0;
}

void widenRest(const u8* in, int width, int from, u16* mid) {
  for (int p = from; p < width; ++p)
    for (int c = 0; c < channels; ++c) mid[midIndex(p, c)] = in[p * channels + c];
  if (width % 2)
    for (int c = 0; c < channels; ++c) mid[midIndex(width, c)] = 0;
}

void horizontalRest(const u16* mid, const TentWeights& wx, int from, int shift, u8* dst) {
  for (int x = from; x < wx.destLength(); ++x) {
    const std::int32_t* k = wx.taps(x);
    for (int c = 0; c < channels; ++c) {
      std::int32_t acc = 0;
      for (int i = 0; i < wx.count(x); ++i) acc += k[i] * static_cast<std::int32_t>(mid[midIndex(wx.first(x) + i, c)]);
      dst[x * channels + c] = static_cast<u8>(std::min((acc + (std::int32_t{1} << (shift - 1))) >> shift, 255));
    }
  }
}

#if SCROLLCAP_RESAMPLE_X86
// The source rows that the next destination row reads and this one does not: while the
// vertical pass walks its rows, it asks for those a cache line at a time, so that they are
// there when the next row starts instead of being waited for.
struct Ahead {
  const u8* row = nullptr;
  std::ptrdiff_t stride = 0;
  int rows = 0;
  void fetch(int x) const {
    for (int r = 0; r < rows; ++r) _mm_prefetch(reinterpret_cast<const char*>(row + r * stride + x), _MM_HINT_T1);
  }
};

// ---- SSE4.1 -----------------------------------------------------------------------------
#define SCROLLCAP_SSE41 [[gnu::target("sse4.1")]]

// Eight values of a vertical row (two pixels), interleaved. Rows a and b of each pair are
// interleaved so that pmaddwd gives a × w(a) + b × w(b) per 32-bit lane, then rounded and
// shifted as the plain code does. Count is the number of taps when it is one of the common
// ones, 0 for any.
template <int Count>
SCROLLCAP_SSE41 inline __m128i verticalEight(const u8* top, std::ptrdiff_t stride, const std::int32_t* pairs, int count,
                                             int x) {
  if constexpr (Count > 0) count = Count;
  const __m128i half = _mm_set1_epi32(1 << (TentWeights::bits - midBits - 1));
  __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
  for (int p = 0; 2 * p < count; ++p) {
    const u8* a = top + 2 * p * stride + x;
    // A lone last tap pairs with itself at weight 0, never reading past its rows.
    const u8* b = 2 * p + 1 < count ? a + stride : a;
    const __m128i va = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    const __m128i vb = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    const __m128i weight = _mm_set1_epi32(pairs[p]);
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), weight));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), weight));
  }
  lo = _mm_srai_epi32(_mm_add_epi32(lo, half), TentWeights::bits - midBits);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, half), TentWeights::bits - midBits);
  // Each value fits 16 bits (RowTaps): the even pixel's in the low half of each 32-bit lane
  // and the odd one's in the high half is the interleaved form.
  return _mm_or_si128(lo, _mm_slli_epi32(hi, 16));
}

template <int Count>
SCROLLCAP_SSE41 void verticalSse41(const u8* top, std::ptrdiff_t stride, int width, const std::int32_t* weights,
                                   const std::int32_t* pairs, int count, const Ahead& ahead, u16* mid) {
  const int elements = width * channels;
  int x = 0;
  for (; x + 64 <= elements; x += 64) {
    ahead.fetch(x);
    for (int i = 0; i < 64; i += 16) {
      const __m128i a = verticalEight<Count>(top, stride, pairs, count, x + i);
      const __m128i b = verticalEight<Count>(top, stride, pairs, count, x + i + 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + x + i), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + x + i + 8), b);
    }
  }
  for (; x + 8 <= elements; x += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + x), verticalEight<Count>(top, stride, pairs, count, x));
  verticalRest(top, stride, width, weights, count, x / channels, mid);
}

SCROLLCAP_SSE41 void widenSse41(const u8* in, int width, u16* mid) {
  const __m128i order = _mm_setr_epi8(SCROLLCAP_INTERLEAVE);
  int x = 0;
  for (; x + 8 <= width * channels; x += 8) {
    const __m128i v = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + x), _mm_shuffle_epi8(v, order));
  }
  widenRest(in, width, x / channels, mid);
}

// The four channel sums of destination pixel d, rounded and shifted; Quads as for AVX2 below.
template <int Quads>
SCROLLCAP_SSE41 inline __m128i onePixel(const u16* mid, const ColumnTaps& t, int d, __m128i half, __m128i bits) {
  const int pairs = 2 * (Quads ? Quads : t.quads);
  const u16* s = mid + t.start[static_cast<std::size_t>(d)];
  const std::int32_t* w = t.words + static_cast<std::size_t>(d) * pairs * 4;
  __m128i acc = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
  for (int p = 1; p < pairs; ++p)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * p)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * p))));
  return _mm_sra_epi32(_mm_add_epi32(acc, half), bits);
}

template <int Quads>
SCROLLCAP_SSE41 void horizontalSse41(const u16* mid, const TentWeights& wx, const ColumnTaps& t, int shift, u8* dst) {
  const __m128i half = _mm_set1_epi32(std::int32_t{1} << (shift - 1));
  const __m128i bits = _mm_cvtsi32_si128(shift);
  const int n = wx.destLength();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i a = onePixel<Quads>(mid, t, x, half, bits), b = onePixel<Quads>(mid, t, x + 1, half, bits);
    const __m128i c = onePixel<Quads>(mid, t, x + 2, half, bits), d = onePixel<Quads>(mid, t, x + 3, half, bits);
    // Not negative: the saturating packs clamp to 255 exactly as std::min does.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * channels), bytes);
  }
  horizontalRest(mid, wx, x, shift, dst);
}

#undef SCROLLCAP_SSE41
#endif

#if SCROLLCAP_RESAMPLE_AVX2
// ---- AVX2: the SSE4.1 steps on two 128-bit lanes ----------------------------------------
#define SCROLLCAP_AVX2 [[gnu::target("avx2")]]

// Sixteen values of a vertical row (four pixels), interleaved; the unpacks work within each
// 128-bit lane, so each lane keeps its two pixels.
template <int Count>
SCROLLCAP_AVX2 inline __m256i verticalSixteen(const u8* top, std::ptrdiff_t stride, const std::int32_t* pairs,
                                              int count, int x) {
  if constexpr (Count > 0) count = Count;
  const __m256i half = _mm256_set1_epi32(1 << (TentWeights::bits - midBits - 1));
  __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
  for (int p = 0; 2 * p < count; ++p) {
    const u8* a = top + 2 * p * stride + x;
    const u8* b = 2 * p + 1 < count ? a + stride : a;
    const __m256i va = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    const __m256i vb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    const __m256i weight = _mm256_set1_epi32(pairs[p]);
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), weight));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), weight));
  }
  lo = _mm256_srai_epi32(_mm256_add_epi32(lo, half), TentWeights::bits - midBits);
  hi = _mm256_srai_epi32(_mm256_add_epi32(hi, half), TentWeights::bits - midBits);
  return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16));
}

template <int Count>
SCROLLCAP_AVX2 void verticalAvx2(const u8* top, std::ptrdiff_t stride, int width, const std::int32_t* weights,
                                 const std::int32_t* pairs, int count, const Ahead& ahead, u16* mid) {
  const int elements = width * channels;
  int x = 0;
  for (; x + 64 <= elements; x += 64) {
    ahead.fetch(x);
    const __m256i a = verticalSixteen<Count>(top, stride, pairs, count, x);
    const __m256i b = verticalSixteen<Count>(top, stride, pairs, count, x + 16);
    const __m256i c = verticalSixteen<Count>(top, stride, pairs, count, x + 32);
    const __m256i d = verticalSixteen<Count>(top, stride, pairs, count, x + 48);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x + 16), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x + 32), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x + 48), d);
  }
  for (; x + 16 <= elements; x += 16)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x), verticalSixteen<Count>(top, stride, pairs, count, x));
  verticalRest(top, stride, width, weights, count, x / channels, mid);
}

SCROLLCAP_AVX2 void widenAvx2(const u8* in, int width, u16* mid) {
  const __m256i order = _mm256_setr_epi8(SCROLLCAP_INTERLEAVE, SCROLLCAP_INTERLEAVE);
  int x = 0;
  for (; x + 16 <= width * channels; x += 16) {
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x), _mm256_shuffle_epi8(v, order));
  }
  widenRest(in, width, x / channels, mid);
}

// Destination pixel d's sums: the quads' first pairs in the low lane, their second pairs in
// the high one. Quads is t.quads when it is one of the common counts, 0 for any.
template <int Quads>
SCROLLCAP_AVX2 inline __m256i quadSums(const u16* mid, const ColumnTaps& t, int d) {
  const int quads = Quads ? Quads : t.quads;
  const u16* s = mid + t.start[static_cast<std::size_t>(d)];
  const std::int32_t* w = t.words + static_cast<std::size_t>(d) * quads * 8;
  __m256i acc = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
  for (int q = 1; q < quads; ++q)
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * q)),
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8 * q))));
  return acc;
}

// The four channel sums of pixels d and d + 1, rounded and shifted, in the low and high lane.
template <int Quads>
SCROLLCAP_AVX2 inline __m256i twoPixels(const u16* mid, const ColumnTaps& t, int d, __m256i half, __m128i bits) {
  const __m256i a = quadSums<Quads>(mid, t, d), b = quadSums<Quads>(mid, t, d + 1);
  const __m256i sums = _mm256_add_epi32(_mm256_blend_epi32(a, b, 0xF0), _mm256_permute2x128_si256(a, b, 0x21));
  return _mm256_sra_epi32(_mm256_add_epi32(sums, half), bits);
}

template <int Quads>
SCROLLCAP_AVX2 void horizontalAvx2(const u16* mid, const TentWeights& wx, const ColumnTaps& t, int shift, u8* dst) {
  const __m256i half = _mm256_set1_epi32(std::int32_t{1} << (shift - 1));
  const __m128i bits = _mm_cvtsi32_si128(shift);
  // After the packs the lanes hold pixels 0 2 4 6 | 1 3 5 7.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const int n = wx.destLength();
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i a = twoPixels<Quads>(mid, t, x, half, bits), b = twoPixels<Quads>(mid, t, x + 2, half, bits);
    const __m256i c = twoPixels<Quads>(mid, t, x + 4, half, bits), d = twoPixels<Quads>(mid, t, x + 6, half, bits);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * channels), _mm256_permutevar8x32_epi32(bytes, order));
  }
  horizontalRest(mid, wx, x, shift, dst);
}

#undef SCROLLCAP_AVX2
#endif

// Each kernel's steps, for makeRows.
#if SCROLLCAP_RESAMPLE_X86
struct Sse41 {
  template <int Count>
  static void vertical(const u8* top, std::ptrdiff_t stride, int width, const std::int32_t* weights,
                       const std::int32_t* pairs, int count, const Ahead& ahead, u16* mid) {
    verticalSse41<Count>(top, stride, width, weights, pairs, count, ahead, mid);
  }
  static void widen(const u8* in, int width, u16* mid) { widenSse41(in, width, mid); }
  template <int Quads>
  static void horizontal(const u16* mid, const TentWeights& wx, const ColumnTaps& t, int shift, u8* dst) {
    horizontalSse41<Quads>(mid, wx, t, shift, dst);
  }
};
#endif
#if SCROLLCAP_RESAMPLE_AVX2
struct Avx2 {
  template <int Count>
  static void vertical(const u8* top, std::ptrdiff_t stride, int width, const std::int32_t* weights,
                       const std::int32_t* pairs, int count, const Ahead& ahead, u16* mid) {
    verticalAvx2<Count>(top, stride, width, weights, pairs, count, ahead, mid);
  }
  static void widen(const u8* in, int width, u16* mid) { widenAvx2(in, width, mid); }
  template <int Quads>
  static void horizontal(const u16* mid, const TentWeights& wx, const ColumnTaps& t, int shift, u8* dst) {
    horizontalAvx2<Quads>(mid, wx, t, shift, dst);
  }
};
#endif

// f(std::integral_constant<int, n>) when n is one of Common, else f(std::integral_constant<int, 0>):
// the kernels are compiled apart for the common numbers of taps, where their loops unroll.
template <int... Common, class F>
void specialised(int n, F&& f) {
  const bool common = ((n == Common ? (f(std::integral_constant<int, Common>{}), true) : false) || ...);
  if (!common) f(std::integral_constant<int, 0>{});
}

#if SCROLLCAP_RESAMPLE_X86
// Destination rows [from, to) with one kernel; `mid` holds an intermediate row.
template <class Kernel>
void makeRows(const Plan& plan, int from, int to, u16* mid) {
  const int width = plan.sourceWidth;
  for (int y = from; y < to; ++y) {
    int shift = TentWeights::bits;
    if (plan.wy) {
      const int first = plan.wy->first(y), count = plan.wy->count(y);
      Ahead ahead{nullptr, plan.sourceStride, 0};
      if (y + 1 < to) {
        const int next = std::max(first + count, plan.wy->first(y + 1));
        ahead.row = plan.source + next * plan.sourceStride;
        ahead.rows = std::min(plan.wy->first(y + 1) + plan.wy->count(y + 1) - next, 2);
      }
      const std::int32_t* pairs = plan.rows->pairs.data() + plan.rows->offset[static_cast<std::size_t>(y)];
      specialised<2, 3, 4>(count, [&](auto taps) {
        Kernel::template vertical<decltype(taps)::value>(plan.source + first * plan.sourceStride, plan.sourceStride,
                                                         width, plan.wy->taps(y), pairs, count, ahead, mid);
      });
      shift += midBits;
    } else {
      // The plain code's single horizontal pass reads the bytes themselves.
      Kernel::widen(plan.source + y * plan.sourceStride, width, mid);
    }
    specialised<1, 2>(plan.columns->quads, [&](auto quads) {
      Kernel::template horizontal<decltype(quads)::value>(mid, *plan.wx, *plan.columns, shift,
                                                          plan.dest + y * plan.destStride);
    });
  }
}
#endif

// Rows [from, to); `storage` has room for an intermediate row on a cache-line boundary.
void makeBand(const Plan& plan, resampleKernel kernel, int from, int to, u16* storage) {
  if (from >= to) return;
  u16* mid = alignedToLine(storage);
  switch (kernel) {
#if SCROLLCAP_RESAMPLE_AVX2
    case resampleKernel::avx2: return makeRows<Avx2>(plan, from, to, mid);
#endif
#if SCROLLCAP_RESAMPLE_X86
    case resampleKernel::sse41: return makeRows<Sse41>(plan, from, to, mid);
#endif
    default: return;
  }
}

// The kernel that runs when `kernel` is asked for: one the processor lacks falls back.
resampleKernel resolve(resampleKernel kernel) {
  const resampleKernel best = bestResampleKernel();
  if (kernel == resampleKernel::sse41 && best != resampleKernel::plain) return kernel;
  return kernel == resampleKernel::plain ? kernel : best;
}

}  // namespace

bool resampleRgbaRows(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                      std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride,
                      resampleKernel kernel, int threads) {
  if (kernel == resampleKernel::plain) return false;
  kernel = resolve(kernel);
  // The plain code passes vertically first only when the height does not grow; a width that
  // stays takes its vertical pass alone, which is already vectorised.
  if (kernel == resampleKernel::plain || destHeight > sourceHeight || destWidth == sourceWidth) return false;
  const auto wx = TentWeights::get(sourceWidth, destWidth);
  const auto columns = ColumnTaps::get(*wx);
  if (!columns->usable) return false;
  std::shared_ptr<const TentWeights> wy;
  std::shared_ptr<const RowTaps> rows;
  if (destHeight != sourceHeight) {
    wy = TentWeights::get(sourceHeight, destHeight);
    rows = RowTaps::get(*wy);
    if (!rows->usable) return false;
  }
  const Plan plan{source, sourceStride, sourceWidth, dest, destStride, wx.get(), wy.get(), columns.get(), rows.get()};

  // Bands of whole rows, the last one for this thread; a helper that cannot be started
  // leaves its band to this thread too. Everything is allocated before any helper starts,
  // so that nothing can fail in one.
  threads = std::clamp(threads, 1, destHeight);
  const std::size_t midRoom = midIndex(sourceWidth + 1, 0) + 31;
  std::vector<u16> storage(midRoom * static_cast<std::size_t>(threads));
  auto band = [&](int i) {
    makeBand(plan, kernel, destHeight * i / threads, destHeight * (i + 1) / threads, storage.data() + midRoom * i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(threads - 1));
  std::vector<int> leftOver;
  leftOver.reserve(static_cast<std::size_t>(threads - 1));
  for (int i = 0; i + 1 < threads; ++i) {
    try {
      helpers.emplace_back(band, i);
    } catch (const std::system_error&) {
      leftOver.push_back(i);
    }
  }
  band(threads - 1);
  for (int i : leftOver) band(i);
  for (std::thread& helper : helpers) helper.join();
  return true;
}

}  // namespace resample_internal

const char* resampleKernelName(resampleKernel kernel) {
  switch (kernel) {
    case resampleKernel::automatic: return resampleKernelName(bestResampleKernel());
    case resampleKernel::plain: return "plain";
    case resampleKernel::sse41: return "sse4.1";
    case resampleKernel::avx2: return "avx2";
  }
  return "?";
}

resampleKernel bestResampleKernel() {
  static const resampleKernel best = [] {
#if SCROLLCAP_RESAMPLE_AVX2
    if (__builtin_cpu_supports("avx2")) return resampleKernel::avx2;
#endif
#if SCROLLCAP_RESAMPLE_X86
    if (__builtin_cpu_supports("sse4.1")) return resampleKernel::sse41;
#endif
    return resampleKernel::plain;
  }();
  return best;
}

}  // namespace scrollcap
