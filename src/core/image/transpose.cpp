/*
 * Swaps rows and columns of four-byte pixels, tile by tile. transposed() allocates the output and
 * hands it to transposeInto(), which checks the sizes and cuts the tiles. Within a tile, SSE2
 * moves blocks of four by four where available, and plain loops take what is left.
 */
#include "core/image/transpose.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrollcap {
namespace {

// Tiles small enough that the rows read and the rows written stay in the cache together.
constexpr int tile = 64;

// Here y counts from the picture's top, wherever its bounds start.
const std::uint32_t* wordsOf(const RgbaImage& image, int y) {
  return reinterpret_cast<const std::uint32_t*>(image.row(image.bounds().y0 + y));
}
std::uint32_t* wordsOfOut(const RgbaImage& image, int y) {
  return reinterpret_cast<std::uint32_t*>(image.row(image.bounds().y0 + y));
}

// One tile: columns x0..x1 and rows y0..y1 of `in` into rows x0..x1, columns y0..y1 of `out`.
void transposeTile(const RgbaImage& in, const RgbaImage& out, int x0, int x1, int y0, int y1) {
  int y = y0;
#if defined(__SSE2__)
  // Four by four at a time: four rows of four pixels become four columns.
  for (; y + 4 <= y1; y += 4) {
    const std::uint32_t* r0 = wordsOf(in, y);
    const std::uint32_t* r1 = wordsOf(in, y + 1);
    const std::uint32_t* r2 = wordsOf(in, y + 2);
    const std::uint32_t* r3 = wordsOf(in, y + 3);
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + x));
      // Pairing rows first gives ab0 = a0 b0 a1 b1 and cd0 = c0 d0 c1 d1; their low halves joined
      // are a0 b0 c0 d0, source column x, stored as output row x.
      const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
      const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wordsOfOut(out, x) + y), _mm_unpacklo_epi64(ab0, cd0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wordsOfOut(out, x + 1) + y), _mm_unpackhi_epi64(ab0, cd0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wordsOfOut(out, x + 2) + y), _mm_unpacklo_epi64(ab1, cd1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wordsOfOut(out, x + 3) + y), _mm_unpackhi_epi64(ab1, cd1));
    }
    // Columns past the last full four: a picture 70 wide has a second tile of 6, so two columns
    // end here.
    for (; x < x1; ++x)
      for (int k = 0; k < 4; ++k) wordsOfOut(out, x)[y + k] = wordsOf(in, y + k)[x];
  }
#endif
  // Continues at the y the vector loop reached, or does the whole tile without SSE2.
  for (; y < y1; ++y) {
    const std::uint32_t* r = wordsOf(in, y);
    for (int x = x0; x < x1; ++x) wordsOfOut(out, x)[y] = r[x];
  }
}

}  // namespace

void transposeInto(const RgbaImage& image, const RgbaImage& out) {
  const int w = image.width(), h = image.height();
  // The tile writes rely on this exact size to stay inside `out`; on a mismatch it is left
  // untouched.
  if (out.width() != h || out.height() != w) return;
  for (int x0 = 0; x0 < w; x0 += tile)
    for (int y0 = 0; y0 < h; y0 += tile)
      transposeTile(image, out, x0, std::min(w, x0 + tile), y0, std::min(h, y0 + tile));
}

RgbaImage transposed(const RgbaImage& image) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return RgbaImage{};
  RgbaImage out(h, w);
  transposeInto(image, out);
  return out;
}

}  // namespace scrollcap
