// Row filters for the PNG encoder. The filter pass touches every byte of every row five
// times, so on x86-64 it runs in SIMD; the plain version is the reference the others must
// match byte for byte (the tests compare them).
#include <array>
#include <cstdlib>

#include "core/image/png_encoder.h"
#include "core/image/png_predict.h"

#if defined(__x86_64__) || defined(_M_X64)
// SSE2 belongs to the x86-64 baseline, so this macro alone enables the SSE2 kernel; the AVX2 one
// below also needs a check at run time.
#define SCROLLCAP_PNG_X86 1
#include <immintrin.h>
// GCC may spill 256-bit registers to 32-byte aligned stack slots that the Windows x64 ABI
// does not align (GCC bug 54412); Windows builds assemble every aligned vector move as an
// unaligned one (SCROLLCAP_UNALIGNED_VECTOR_MOVES), which makes such a spill harmless.
#if !defined(_WIN32) || defined(SCROLLCAP_UNALIGNED_VECTOR_MOVES)
#define SCROLLCAP_PNG_AVX2 1
#endif
#endif

namespace scrollcap::png_internal {
namespace {

using u8 = std::uint8_t;
using std::size_t;

using Sums = std::array<std::uint64_t, 5>;

// ---- plain ----------------------------------------------------------------------------

// A filtered byte read as signed, as a magnitude: 0..128.
inline unsigned magnitude(u8 v) { return v < 128 ? v : 256u - v; }

// Byte i of a row, for every filter; `a` and `c` are zero for the first pixel.
inline void addSums(const u8* prev, const u8* cur, size_t i, u8 a, u8 c, Sums& s) {
  // Each difference is cut back to 8 bits before it is scored, because PNG filters work modulo
  // 256: x = 3 with a = 5 gives 254, which scores 2. The average is taken in int, so a + b keeps
  // its ninth bit.
  const u8 x = cur[i], b = prev[i];
  s[kNone] += magnitude(x);
  s[kSub] += magnitude(u8(x - a));
  s[kUp] += magnitude(u8(x - b));
  s[kAverage] += magnitude(u8(x - ((a + b) >> 1)));
  s[kPaeth] += magnitude(u8(x - paethPredictor(a, b, c)));
}

// Adds bytes [begin, end) to the scores already in `s`. Indexes count from the start of the row,
// so the SIMD kernels can pass just a head or a tail. If begin is at or past end, nothing is
// added.
void plainSums(const u8* prev, const u8* cur, size_t begin, size_t end, Sums& s) {
  size_t i = begin;
  for (; i < end && i < 4; ++i) addSums(prev, cur, i, 0, 0, s);
  for (; i < end; ++i) addSums(prev, cur, i, cur[i - 4], prev[i - 4], s);
}

// With the filter as a template argument, the switch inside predict() works on a constant and can
// fold away instead of running for each byte.
template <Filter F>
void plainEmitT(const u8* prev, const u8* cur, size_t begin, size_t end, u8* out) {
  size_t i = begin;
  for (; i < end && i < 4; ++i) out[i] = u8(cur[i] - predict(F, 0, prev[i], 0));
  for (; i < end; ++i) out[i] = u8(cur[i] - predict(F, cur[i - 4], prev[i], prev[i - 4]));
}

// Turns the run-time filter into the matching template instance. Here `out` already points past
// the filter type byte, so out[i] belongs to cur[i].
void plainEmit(Filter f, const u8* prev, const u8* cur, size_t begin, size_t end, u8* out) {
  switch (f) {
    case kNone: plainEmitT<kNone>(prev, cur, begin, end, out); break;
    case kSub: plainEmitT<kSub>(prev, cur, begin, end, out); break;
    case kUp: plainEmitT<kUp>(prev, cur, begin, end, out); break;
    case kAverage: plainEmitT<kAverage>(prev, cur, begin, end, out); break;
    case kPaeth: plainEmitT<kPaeth>(prev, cur, begin, end, out); break;
  }
}

// The strict comparison keeps the earlier filter on a tie: sums of 10, 8, 8, 12, 9 choose kSub.
// Every kernel decides here, so equal sums lead to equal choices.
Filter choose(const Sums& s) {
  Filter best = kNone;
  for (u8 f = kSub; f <= kPaeth; ++f)
    if (s[f] < s[best]) best = Filter(f);
  return best;
}

// Scores the whole row first, then filters it again with the winner, so no candidate rows need
// storing.
void filterPlain(const u8* prev, const u8* cur, size_t n, u8* out) {
  Sums s{};
  plainSums(prev, cur, 0, n, s);
  const Filter f = choose(s);
  out[0] = f;
  plainEmit(f, prev, cur, 0, n, out + 1);
}

#if SCROLLCAP_PNG_X86
// ---- SSE2 ------------------------------------------------------------------------------
// Everything stays in 8-bit lanes. Paeth needs |a + b - 2c|, which can reach 510, but it is
// only compared with |b - c| and |a - c| (at most 255), so saturating it at 255 changes no
// comparison: it is |b-c| + |a-c| when b-c and a-c share a sign, else their difference.

inline __m128i load16(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// One of the two saturating differences is zero in each lane, so OR joins them into the distance:
// 5 and 9 give 0 | 4 = 4.
inline __m128i absdiff16(__m128i x, __m128i y) { return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)); }
// SSE2 compares bytes only as signed, so unsigned x <= y is tested as min(x, y) == x.
inline __m128i lessEq16(__m128i x, __m128i y) { return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x); }
// Takes x where the mask is set and y elsewhere. Each mask byte must be 0 or 255, since a partial
// mask would mix bits of both.
inline __m128i select16(__m128i m, __m128i x, __m128i y) {
  return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y));
}
// Signed magnitude: min(v, -v) taken unsigned.
inline __m128i magnitude16(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }
// psadbw against zero adds each group of eight bytes into a 64-bit lane, which gives two partial
// sums that cannot overflow.
inline __m128i sum16(__m128i v) { return _mm_sad_epu8(magnitude16(v), _mm_setzero_si128()); }
// pavgb rounds up; PNG's average rounds down.
inline __m128i average16(__m128i a, __m128i b) {
  // The rounding shows only when a + b is odd, which is when the lowest bits differ. For 2 and 5,
  // pavgb gives 4 and the correction brings it to 3.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i pa = absdiff16(b, c), pb = absdiff16(a, c);
  const __m128i bUp = _mm_cmpeq_epi8(_mm_subs_epu8(c, b), zero);  // b >= c
  const __m128i aUp = _mm_cmpeq_epi8(_mm_subs_epu8(c, a), zero);  // a >= c
  // Signs that differ select the difference of the distances. With a = 50, b = 80, c = 60, pa is
  // 20, pb is 10 and pc is 10. Counting equality as "up" is harmless: one distance is then 0, so
  // sum and difference agree.
  const __m128i pc = select16(_mm_xor_si128(bUp, aUp), absdiff16(pa, pb), _mm_adds_epu8(pa, pb));
  // Ties must go to a, then b, then c, as in paethPredictor. In the example above a loses because
  // 20 > 10, and b wins its tie with pc.
  const __m128i useA = _mm_and_si128(lessEq16(pa, pb), lessEq16(pa, pc));
  return select16(useA, a, select16(lessEq16(pb, pc), b, c));
}

// Scores all five filters in one pass, then filters the row with the winner in a second. Vectors
// cover the middle of the row, and the plain code does the first pixel and the tail.
void filterSse2(const u8* prev, const u8* cur, size_t n, u8* out) {
  Sums s{};
  // Vector work starts at the second pixel because it loads from i - 4, which would otherwise lie
  // before the row.
  size_t i = 4;
  if (n >= 4 + 16) {
    __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
    for (; i + 16 <= n; i += 16) {
      // The left neighbours are raw bytes of `cur`, not filtered output, so the 16 lanes do not
      // depend on each other.
      const __m128i x = load16(cur + i), a = load16(cur + i - 4);
      const __m128i b = load16(prev + i), c = load16(prev + i - 4);
      s0 = _mm_add_epi64(s0, sum16(x));
      s1 = _mm_add_epi64(s1, sum16(_mm_sub_epi8(x, a)));
      s2 = _mm_add_epi64(s2, sum16(_mm_sub_epi8(x, b)));
      s3 = _mm_add_epi64(s3, sum16(_mm_sub_epi8(x, average16(a, b))));
      s4 = _mm_add_epi64(s4, sum16(_mm_sub_epi8(x, paeth16(a, b, c))));
    }
    // The order here must follow the values of Filter, because the loop index is used directly as
    // the index into `s`.
    const __m128i lanes[5] = {s0, s1, s2, s3, s4};
    for (int f = 0; f < 5; ++f)
      s[f] = std::uint64_t(_mm_cvtsi128_si64(lanes[f])) +
             std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes[f], lanes[f])));
  }
  // The vector loop covered [4, vecEnd); the plain code adds the rest. For n = 40 the loop stops
  // at 36, leaving bytes 0 to 3 and 36 to 39. If the loop never ran, vecEnd is 4 and the two calls
  // still cover the row once.
  const size_t vecEnd = i;
  plainSums(prev, cur, 0, n < 4 ? n : 4, s);
  plainSums(prev, cur, vecEnd, n, s);

  const Filter f = choose(s);
  out[0] = f;
  ++out;
  i = 4;
  if (f == kNone || f == kUp || n < 4 + 16) {
    // None and Up need no neighbour on the left, so they start at byte 0.
    i = 0;
    if (f == kNone) {
      for (; i + 16 <= n; i += 16) store16(out + i, load16(cur + i));
    } else if (f == kUp) {
      for (; i + 16 <= n; i += 16) store16(out + i, _mm_sub_epi8(load16(cur + i), load16(prev + i)));
    }
    // Finishes the tail for None and Up. For a short row with another filter, i is still 0 and
    // this writes the whole row.
    plainEmit(f, prev, cur, i, n, out);
    return;
  }
  // The first pixel has no left neighbour and must be predicted with zeros, which plainEmit does
  // for indexes below 4.
  plainEmit(f, prev, cur, 0, 4, out);
  // None and Up have already returned, so the default case is Paeth.
  switch (f) {
    case kSub:
      for (; i + 16 <= n; i += 16) store16(out + i, _mm_sub_epi8(load16(cur + i), load16(cur + i - 4)));
      break;
    case kAverage:
      for (; i + 16 <= n; i += 16)
        store16(out + i, _mm_sub_epi8(load16(cur + i), average16(load16(cur + i - 4), load16(prev + i))));
      break;
    default:
      for (; i + 16 <= n; i += 16)
        store16(out + i,
                _mm_sub_epi8(load16(cur + i), paeth16(load16(cur + i - 4), load16(prev + i), load16(prev + i - 4))));
      break;
  }
  plainEmit(f, prev, cur, i, n, out);
}
#endif

#if SCROLLCAP_PNG_AVX2
// ---- AVX2: the SSE2 kernel on 32-byte lanes ------------------------------------------
#define SCROLLCAP_AVX2 [[gnu::target("avx2")]]

// Each AVX2 function carries the target attribute, so the rest of the file can be built for the
// baseline CPU. None of them may run before AVX2 has been detected.
SCROLLCAP_AVX2 inline __m256i load32(const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
SCROLLCAP_AVX2 inline void store32(u8* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
SCROLLCAP_AVX2 inline __m256i absdiff32(__m256i x, __m256i y) {
  return _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
}
SCROLLCAP_AVX2 inline __m256i lessEq32(__m256i x, __m256i y) { return _mm256_cmpeq_epi8(_mm256_min_epu8(x, y), x); }
// The absolute value of -128 stays 0x80, which the unsigned sum reads as 128, the same as
// magnitude().
SCROLLCAP_AVX2 inline __m256i sum32(__m256i v) { return _mm256_sad_epu8(_mm256_abs_epi8(v), _mm256_setzero_si256()); }
SCROLLCAP_AVX2 inline __m256i average32(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}
SCROLLCAP_AVX2 inline __m256i paeth32(__m256i a, __m256i b, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i pa = absdiff32(b, c), pb = absdiff32(a, c);
  const __m256i bUp = _mm256_cmpeq_epi8(_mm256_subs_epu8(c, b), zero);
  const __m256i aUp = _mm256_cmpeq_epi8(_mm256_subs_epu8(c, a), zero);
  // blendv takes its second argument where the mask is set, so the operands stand in the reverse
  // order of select16.
  const __m256i pc = _mm256_blendv_epi8(_mm256_adds_epu8(pa, pb), absdiff32(pa, pb), _mm256_xor_si256(bUp, aUp));
  const __m256i useA = _mm256_and_si256(lessEq32(pa, pb), lessEq32(pa, pc));
  return _mm256_blendv_epi8(_mm256_blendv_epi8(c, b, lessEq32(pb, pc)), a, useA);
}
// Adds the upper 128 bits to the lower, then the two remaining 64-bit lanes, giving one total.
SCROLLCAP_AVX2 inline std::uint64_t total32(__m256i v) {
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return std::uint64_t(_mm_cvtsi128_si64(h)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(h, h)));
}

// Follows the same steps as filterSse2, with 36 bytes as the shortest row that is scored in
// vectors. The leftovers go to the plain code, so the output matches.
SCROLLCAP_AVX2 void filterAvx2(const u8* prev, const u8* cur, size_t n, u8* out) {
  Sums s{};
  size_t i = 4;
  if (n >= 4 + 32) {
    __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
    for (; i + 32 <= n; i += 32) {
      const __m256i x = load32(cur + i), a = load32(cur + i - 4);
      const __m256i b = load32(prev + i), c = load32(prev + i - 4);
      s0 = _mm256_add_epi64(s0, sum32(x));
      s1 = _mm256_add_epi64(s1, sum32(_mm256_sub_epi8(x, a)));
      s2 = _mm256_add_epi64(s2, sum32(_mm256_sub_epi8(x, b)));
      s3 = _mm256_add_epi64(s3, sum32(_mm256_sub_epi8(x, average32(a, b))));
      s4 = _mm256_add_epi64(s4, sum32(_mm256_sub_epi8(x, paeth32(a, b, c))));
    }
    s[kNone] = total32(s0);
    s[kSub] = total32(s1);
    s[kUp] = total32(s2);
    s[kAverage] = total32(s3);
    s[kPaeth] = total32(s4);
  }
  const size_t vecEnd = i;
  plainSums(prev, cur, 0, n < 4 ? n : 4, s);
  plainSums(prev, cur, vecEnd, n, s);

  const Filter f = choose(s);
  out[0] = f;
  ++out;
  i = 4;
  if (f == kNone || f == kUp || n < 4 + 32) {
    i = 0;
    if (f == kNone) {
      for (; i + 32 <= n; i += 32) store32(out + i, load32(cur + i));
    } else if (f == kUp) {
      for (; i + 32 <= n; i += 32) store32(out + i, _mm256_sub_epi8(load32(cur + i), load32(prev + i)));
    }
    plainEmit(f, prev, cur, i, n, out);
    return;
  }
  plainEmit(f, prev, cur, 0, 4, out);
  switch (f) {
    case kSub:
      for (; i + 32 <= n; i += 32) store32(out + i, _mm256_sub_epi8(load32(cur + i), load32(cur + i - 4)));
      break;
    case kAverage:
      for (; i + 32 <= n; i += 32)
        store32(out + i, _mm256_sub_epi8(load32(cur + i), average32(load32(cur + i - 4), load32(prev + i))));
      break;
    default:
      for (; i + 32 <= n; i += 32)
        store32(out + i,
                _mm256_sub_epi8(load32(cur + i), paeth32(load32(cur + i - 4), load32(prev + i), load32(prev + i - 4))));
      break;
  }
  plainEmit(f, prev, cur, i, n, out);
}
#undef SCROLLCAP_AVX2
#endif

// Only the first `size` items are valid; the others hold the zero value, which is `automatic`.
struct KernelList {
  std::array<FilterKernel, 3> items{};
  std::size_t size = 0;
};

// Kernels must be added from slowest to fastest, because bestKernel() takes the last one.
KernelList detect() {
  KernelList k;
  k.items[k.size++] = FilterKernel::plain;
#if SCROLLCAP_PNG_X86
  k.items[k.size++] = FilterKernel::sse2;
#endif
#if SCROLLCAP_PNG_AVX2
  if (__builtin_cpu_supports("avx2")) k.items[k.size++] = FilterKernel::avx2;
#endif
  return k;
}

// The static local is initialised once, even when several threads make the first call together.
const KernelList& kernels() {
  static const KernelList k = detect();
  return k;
}

}  // namespace

const char* kernelName(FilterKernel kernel) {
  switch (kernel) {
    case FilterKernel::automatic: return "automatic";
    case FilterKernel::plain: return "plain";
    case FilterKernel::sse2: return "sse2";
    case FilterKernel::avx2: return "avx2";
  }
  return "?";
}

// The span points into the static list, so it stays valid after the call.
std::span<const FilterKernel> availableKernels() {
  const KernelList& k = kernels();
  return {k.items.data(), k.size};
}

FilterKernel bestKernel() {
  const KernelList& k = kernels();
  // The list always holds at least `plain`, so size - 1 is a valid index.
  return k.items[k.size - 1];
}

void filterRow(FilterKernel kernel, const std::uint8_t* prev, const std::uint8_t* cur, std::size_t rowBytes,
               std::uint8_t* out) {
  // Resolving `automatic` first also ends the fallback call below after one step, since
  // bestKernel() never returns `automatic`. `out` needs rowBytes + 1 bytes and must not overlap
  // either input row, whose raw bytes are still read as neighbours.
  if (kernel == FilterKernel::automatic) kernel = bestKernel();
  switch (kernel) {
#if SCROLLCAP_PNG_X86
    case FilterKernel::sse2: return filterSse2(prev, cur, rowBytes, out);
#endif
#if SCROLLCAP_PNG_AVX2
    case FilterKernel::avx2:
      // Asked for explicitly on a CPU without AVX2: fall back rather than fault.
      if (bestKernel() == FilterKernel::avx2) return filterAvx2(prev, cur, rowBytes, out);
      return filterRow(FilterKernel::automatic, prev, cur, rowBytes, out);
#endif
    // Also catches kernels that this build leaves out, so asking for one still gives the right
    // bytes.
    default: return filterPlain(prev, cur, rowBytes, out);
  }
}

}  // namespace scrollcap::png_internal
