// The conversion touches every pixel of every recorded frame (up to 3840 × 2160 at 60 a
// second), so on x86-64 it runs in SIMD; the plain loop is the reference the others must
// match byte for byte (the tests compare them on random frames).
#include "core/video/nv12.h"

#include <cstdio>

#if defined(__x86_64__) || defined(_M_X64)
#define SCROLLCAP_NV12_X86 1
#include <immintrin.h>
// GCC may spill 256-bit registers to 32-byte aligned stack slots that the Windows x64 ABI
// does not align (GCC bug 54412); Windows builds assemble every aligned vector move as an
// unaligned one (SCROLLCAP_UNALIGNED_VECTOR_MOVES), which makes such a spill harmless.
#if !defined(_WIN32) || defined(SCROLLCAP_UNALIGNED_VECTOR_MOVES)
#define SCROLLCAP_NV12_AVX2 1
#endif
#endif

namespace scrollcap {
namespace {

using u8 = std::uint8_t;

// Cb and Cr of a block from the sums of its four reds, greens and blues.
inline u8 blockCb(int sr, int sg, int sb) {
  return static_cast<u8>(((112 * sb - 38 * sr - 74 * sg + 512) >> 10) + 128);
}
inline u8 blockCr(int sr, int sg, int sb) {
  return static_cast<u8>(((112 * sr - 94 * sg - 18 * sb + 512) >> 10) + 128);
}

// Blocks from column `from` (even) to the width, rows r and r + 1.
void plainBlocks(const u8* row0, const u8* row1, u8* luma0, u8* luma1, u8* chroma, int from, int width) {
  for (int c = from; c < width; c += 2) {
    const u8* a = row0 + c * 4;
    const u8* b = a + 4;
    const u8* d = row1 + c * 4;
    const u8* e = d + 4;
    luma0[c] = videoLuma(a[0], a[1], a[2]);
    luma0[c + 1] = videoLuma(b[0], b[1], b[2]);
    luma1[c] = videoLuma(d[0], d[1], d[2]);
    luma1[c + 1] = videoLuma(e[0], e[1], e[2]);
    const int sr = a[0] + b[0] + d[0] + e[0], sg = a[1] + b[1] + d[1] + e[1], sb = a[2] + b[2] + d[2] + e[2];
    chroma[c] = blockCb(sr, sg, sb);
    chroma[c + 1] = blockCr(sr, sg, sb);
  }
}

#if SCROLLCAP_NV12_X86
// ---- SSSE3: 8 pixels of two rows a step ------------------------------------------------
#define SCROLLCAP_SSSE3 [[gnu::target("ssse3")]]

struct channels128 {
  __m128i rb;       // R, B byte pairs of eight pixels
  __m128i r, g, b;  // eight 16-bit values each
};

// Eight RGBA pixels: red and blue as byte pairs (for the luma's multiply-add) and each
// channel as 16-bit values.
SCROLLCAP_SSSE3 inline void split8(const u8* p, channels128& out) {
  const __m128i order = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, -1, 5, -1, 9, -1, 13, -1);
  const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
  const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), order);
  out.rb = _mm_unpacklo_epi64(lo, hi);
  out.g = _mm_unpackhi_epi64(lo, hi);
  out.r = _mm_and_si128(out.rb, _mm_set1_epi16(0x00FF));
  out.b = _mm_srli_epi16(out.rb, 8);
}

// Luma of eight pixels, as 16-bit lanes: 66 R + 25 B in one multiply-add (129 does not fit
// a signed byte, so G × 129 is G × 128 + G). The sum stays below 65536; the adds wrap and
// the shift is unsigned.
SCROLLCAP_SSSE3 inline __m128i luma8(const channels128& c) {
  __m128i sum = _mm_maddubs_epi16(c.rb, _mm_set1_epi16(25 << 8 | 66));
  sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_slli_epi16(c.g, 7), c.g));
  sum = _mm_add_epi16(sum, _mm_set1_epi16(128));
  return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// Per block: the column pair's two rows added, then pairs folded by the coefficients;
// Cb0 Cr0 Cb1 Cr1 … as 16-bit values.
SCROLLCAP_SSSE3 inline __m128i blocks8(const channels128& x, const channels128& y) {
  const __m128i r = _mm_add_epi16(x.r, y.r), g = _mm_add_epi16(x.g, y.g), b = _mm_add_epi16(x.b, y.b);
  const __m128i half = _mm_set1_epi32(512);
  __m128i cb = _mm_add_epi32(_mm_madd_epi16(b, _mm_set1_epi16(112)), _mm_madd_epi16(r, _mm_set1_epi16(-38)));
  cb = _mm_add_epi32(_mm_add_epi32(cb, _mm_madd_epi16(g, _mm_set1_epi16(-74))), half);
  __m128i cr = _mm_add_epi32(_mm_madd_epi16(r, _mm_set1_epi16(112)), _mm_madd_epi16(g, _mm_set1_epi16(-94)));
  cr = _mm_add_epi32(_mm_add_epi32(cr, _mm_madd_epi16(b, _mm_set1_epi16(-18))), half);
  const __m128i bias = _mm_set1_epi32(128);
  cb = _mm_add_epi32(_mm_srai_epi32(cb, 10), bias);
  cr = _mm_add_epi32(_mm_srai_epi32(cr, 10), bias);
  return _mm_or_si128(cb, _mm_slli_epi32(cr, 16));
}

SCROLLCAP_SSSE3 void ssse3Blocks(const u8* row0, const u8* row1, u8* luma0, u8* luma1, u8* chroma, int width) {
  int c = 0;
  for (; c + 16 <= width; c += 16) {
    channels128 a0, a1, b0, b1;
    split8(row0 + c * 4, a0);
    split8(row0 + c * 4 + 32, a1);
    split8(row1 + c * 4, b0);
    split8(row1 + c * 4 + 32, b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma0 + c), _mm_packus_epi16(luma8(a0), luma8(a1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma1 + c), _mm_packus_epi16(luma8(b0), luma8(b1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma + c), _mm_packus_epi16(blocks8(a0, b0), blocks8(a1, b1)));
  }
  plainBlocks(row0, row1, luma0, luma1, chroma, c, width);
}
#endif

#if SCROLLCAP_NV12_AVX2
// ---- AVX2: the SSSE3 step on two 128-bit lanes -----------------------------------------
#define SCROLLCAP_AVX2 [[gnu::target("avx2")]]

struct channels256 {
  __m256i rb;
  __m256i r, g, b;
};

// Sixteen pixels; lane 0 holds pixels 0–3 and 8–11, lane 1 pixels 4–7 and 12–15 (the
// order comes back straight when the results are packed and permuted).
SCROLLCAP_AVX2 inline void split16(const u8* p, channels256& out) {
  const __m256i order = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, -1, 5, -1, 9, -1, 13, -1, 0, 2, 4, 6, 8, 10, 12,
                                         14, 1, -1, 5, -1, 9, -1, 13, -1);
  const __m256i lo = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), order);
  const __m256i hi = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), order);
  out.rb = _mm256_unpacklo_epi64(lo, hi);
  out.g = _mm256_unpackhi_epi64(lo, hi);
  out.r = _mm256_and_si256(out.rb, _mm256_set1_epi16(0x00FF));
  out.b = _mm256_srli_epi16(out.rb, 8);
}

SCROLLCAP_AVX2 inline __m256i luma16(const channels256& c) {
  __m256i sum = _mm256_maddubs_epi16(c.rb, _mm256_set1_epi16(25 << 8 | 66));
  sum = _mm256_add_epi16(sum, _mm256_add_epi16(_mm256_slli_epi16(c.g, 7), c.g));
  sum = _mm256_add_epi16(sum, _mm256_set1_epi16(128));
  return _mm256_add_epi16(_mm256_srli_epi16(sum, 8), _mm256_set1_epi16(16));
}

SCROLLCAP_AVX2 inline __m256i blocks16(const channels256& x, const channels256& y) {
  const __m256i r = _mm256_add_epi16(x.r, y.r), g = _mm256_add_epi16(x.g, y.g), b = _mm256_add_epi16(x.b, y.b);
  const __m256i half = _mm256_set1_epi32(512);
  __m256i cb =
      _mm256_add_epi32(_mm256_madd_epi16(b, _mm256_set1_epi16(112)), _mm256_madd_epi16(r, _mm256_set1_epi16(-38)));
  cb = _mm256_add_epi32(_mm256_add_epi32(cb, _mm256_madd_epi16(g, _mm256_set1_epi16(-74))), half);
  __m256i cr =
      _mm256_add_epi32(_mm256_madd_epi16(r, _mm256_set1_epi16(112)), _mm256_madd_epi16(g, _mm256_set1_epi16(-94)));
  cr = _mm256_add_epi32(_mm256_add_epi32(cr, _mm256_madd_epi16(b, _mm256_set1_epi16(-18))), half);
  const __m256i bias = _mm256_set1_epi32(128);
  cb = _mm256_add_epi32(_mm256_srai_epi32(cb, 10), bias);
  cr = _mm256_add_epi32(_mm256_srai_epi32(cr, 10), bias);
  return _mm256_or_si256(cb, _mm256_slli_epi32(cr, 16));
}

// packus works per lane: lane 0 gets pixels 0–3, 8–11, 16–19, 24–27 … put them in order.
// The output is not read again while converting: aligned rows bypass the cache.
template <bool Stream>
SCROLLCAP_AVX2 inline void storeInOrder(u8* at, __m256i packed) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i v = _mm256_permutevar8x32_epi32(packed, order);
  if constexpr (Stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
  }
}

template <bool Stream>
SCROLLCAP_AVX2 int avx2Run(const u8* row0, const u8* row1, u8* luma0, u8* luma1, u8* chroma, int width) {
  int c = 0;
  for (; c + 32 <= width; c += 32) {
    channels256 a0, a1, b0, b1;
    split16(row0 + c * 4, a0);
    split16(row0 + c * 4 + 64, a1);
    split16(row1 + c * 4, b0);
    split16(row1 + c * 4 + 64, b1);
    storeInOrder<Stream>(luma0 + c, _mm256_packus_epi16(luma16(a0), luma16(a1)));
    storeInOrder<Stream>(luma1 + c, _mm256_packus_epi16(luma16(b0), luma16(b1)));
    storeInOrder<Stream>(chroma + c, _mm256_packus_epi16(blocks16(a0, b0), blocks16(a1, b1)));
  }
  return c;
}

SCROLLCAP_AVX2 void avx2Blocks(const u8* row0, const u8* row1, u8* luma0, u8* luma1, u8* chroma, int width) {
  auto aligned = [](const u8* p) { return (reinterpret_cast<std::uintptr_t>(p) & 31) == 0; };
  const int c = aligned(luma0) && aligned(luma1) && aligned(chroma)
                    ? avx2Run<true>(row0, row1, luma0, luma1, chroma, width)
                    : avx2Run<false>(row0, row1, luma0, luma1, chroma, width);
  plainBlocks(row0, row1, luma0, luma1, chroma, c, width);
}

#endif

}  // namespace

Point videoSize(Point source) {
  long long w = source.x, h = source.y;
  if (w > 3840) {
    h = h * 3840 / w;
    w = 3840;
  }
  if (h > 2160) {
    w = w * 2160 / h;
    h = 2160;
  }
  return {static_cast<int>(w & ~1LL), static_cast<int>(h & ~1LL)};
}

std::string videoTime(std::chrono::nanoseconds elapsed) {
  const long long minutes = elapsed / std::chrono::minutes(1);
  const long long seconds = elapsed / std::chrono::seconds(1) - minutes * 60;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, seconds);
  return text;
}

const char* nv12KernelName(nv12Kernel kernel) {
  switch (kernel) {
    case nv12Kernel::automatic: return nv12KernelName(bestNv12Kernel());
    case nv12Kernel::plain: return "plain";
    case nv12Kernel::ssse3: return "ssse3";
    case nv12Kernel::avx2: return "avx2";
  }
  return "?";
}

nv12Kernel bestNv12Kernel() {
  static const nv12Kernel best = [] {
#if SCROLLCAP_NV12_AVX2
    if (__builtin_cpu_supports("avx2")) return nv12Kernel::avx2;
#endif
#if SCROLLCAP_NV12_X86
    if (__builtin_cpu_supports("ssse3")) return nv12Kernel::ssse3;
#endif
    return nv12Kernel::plain;
  }();
  return best;
}

void rgbaToNV12(std::span<std::uint8_t> output, const RgbaImage& frame, Point size, nv12Kernel kernel) {
  const int width = size.x, height = size.y;
  if (width <= 0 || height <= 0 || output.size() < static_cast<std::size_t>(width) * height * 3 / 2) return;
  if (kernel == nv12Kernel::automatic) kernel = bestNv12Kernel();
  u8* luma = output.data();
  u8* chroma = luma + static_cast<std::size_t>(width) * height;
  const int x0 = frame.bounds().x0, y0 = frame.bounds().y0;
  for (int r = 0; r + 1 < height; r += 2) {
    const u8* row0 = frame.at(x0, y0 + r);
    const u8* row1 = frame.at(x0, y0 + r + 1);
    u8* l0 = luma + static_cast<std::size_t>(r) * width;
    u8* l1 = l0 + width;
    u8* ch = chroma + static_cast<std::size_t>(r / 2) * width;
    switch (kernel) {
#if SCROLLCAP_NV12_AVX2
      case nv12Kernel::avx2: avx2Blocks(row0, row1, l0, l1, ch, width); break;
#endif
#if SCROLLCAP_NV12_X86
      case nv12Kernel::ssse3: ssse3Blocks(row0, row1, l0, l1, ch, width); break;
#endif
      default: plainBlocks(row0, row1, l0, l1, ch, 0, width); break;
    }
  }
#if SCROLLCAP_NV12_X86
  _mm_sfence();  // streamed stores are visible before the buffer is handed on
#endif
}

}  // namespace scrollcap
