#include "core/image/dib.h"

#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrollcap {

RgbaImage rgbaFromDIB(dibPixels pixels, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (width <= 0 || height <= 0 || pixels.size < count * 4) return RgbaImage{};
  std::uint8_t* p = pixels.bytes.get();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Blue and red trade places, green stays, the unused byte becomes opaque alpha.
  const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
  const __m128i green = _mm_set1_epi32(0x0000FF00);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(p + i * 4);
    const __m128i v = _mm_loadu_si128(at);
    const __m128i rb = _mm_and_si128(v, redBlue);
    const __m128i swapped = _mm_or_si128(_mm_srli_epi32(rb, 16), _mm_slli_epi32(rb, 16));
    _mm_storeu_si128(at, _mm_or_si128(_mm_or_si128(swapped, _mm_and_si128(v, green)), alpha));
  }
#endif
  for (; i < count; ++i) {
    std::uint8_t* px = p + i * 4;
    std::swap(px[0], px[2]);
    px[3] = 255;
  }
  std::shared_ptr<std::uint8_t[]> storage(std::move(pixels.bytes));
  std::uint8_t* origin = storage.get();
  return RgbaImage::adopt(Rect{0, 0, width, height}, static_cast<std::ptrdiff_t>(width) * 4, std::move(storage),
                          origin);
}

}  // namespace scrollcap
