/*
 * Turns bitmap pixels into opaque RGBA images by two separate routes. rgbaFromDIB takes over a
 * finished 32-bit buffer, reorders its bytes in place and passes the same buffer on as the image's
 * storage. decodeDib reads a packed bitmap from its header onwards, checking that masks, palette
 * and rows lie within the input before it reads them, and writes into a newly allocated image. Its
 * helpers read little-endian numbers and widen masked channels.
 */
#include "core/image/dib.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrollcap {

RgbaImage rgbaFromDIB(dibPixels pixels, int width, int height) {
  // A negative size wraps here, but the sign tests come first in the condition below, so the
  // wrapped count is never used.
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (width <= 0 || height <= 0 || pixels.size < count * 4) return RgbaImage{};
  std::uint8_t* p = pixels.bytes.get();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Blue and red trade places, green stays, the unused byte becomes opaque alpha.
  const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
  const __m128i green = _mm_set1_epi32(0x0000FF00);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Four pixels a turn, with unaligned loads and stores. The scalar loop below finishes the
  // remaining zero to three, or does everything when SSE2 is not compiled in.
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(p + i * 4);
    const __m128i v = _mm_loadu_si128(at);
    const __m128i rb = _mm_and_si128(v, redBlue);
    // Bytes 11 22 33 00 load as 0x00332211; rb is 0x00330011 and swapped is 0x00110033. With green
    // and alpha added, the stored bytes are 33 22 11 FF.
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
  // Read before the call below, whose arguments may be evaluated in any order: storage could
  // already have been moved from.
  std::uint8_t* origin = storage.get();
  return RgbaImage::adopt(Rect{0, 0, width, height}, static_cast<std::ptrdiff_t>(width) * 4, std::move(storage),
                          origin);
}

namespace {

// The top byte is widened to unsigned first, because as an int a value of 128 or more would be
// shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A channel's value under `mask`, scaled to 0–255.
std::uint8_t channel(std::uint32_t value, std::uint32_t mask) {
  // A zero mask would give a shift of 32 and a division by zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t top = mask >> shift;
  // With mask 0x7C00 the shift is 10 and top is 31, so a field of 16 becomes 16 * 255 / 31 = 131.
  return static_cast<std::uint8_t>(((value & mask) >> shift) * 255u / top);
}

constexpr std::uint32_t biRgb = 0, biBitfields = 3, biAlphaBitfields = 6;

}  // namespace

Result<RgbaImage> decodeDib(std::span<const std::uint8_t> bytes) {
  const Error unsupported("剪贴板中的图片格式无法识别");
  if (bytes.size() < 40) return fail(unsupported);
  const std::uint8_t* h = bytes.data();
  const std::uint32_t headerSize = le32(h);
  const auto width = static_cast<std::int32_t>(le32(h + 4)), height = static_cast<std::int32_t>(le32(h + 8));
  const int bits = le16(h + 14);
  const std::uint32_t compression = le32(h + 16);
  std::uint32_t colours = le32(h + 32);
  // INT32_MIN is refused before std::abs sees it, as its magnitude does not fit an int.
  if (headerSize < 40 || headerSize > bytes.size() || width <= 0 || height == 0 || height == INT32_MIN ||
      width > 1 << 16 || std::abs(height) > 1 << 20)
    return fail(unsupported);
  const bool bitfields = compression == biBitfields || compression == biAlphaBitfields;
  if (!(compression == biRgb || (bitfields && (bits == 16 || bits == 32)))) return fail(unsupported);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return fail(unsupported);

  std::size_t offset = headerSize;
  std::uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
  if (bits == 16 && !bitfields) red = 0x7C00, green = 0x03E0, blue = 0x001F;
  if (bitfields) {
    // A plain header is followed by the three masks; later headers hold them.
    const std::uint8_t* masks = headerSize >= 52 ? h + 40 : h + headerSize;
    if (headerSize < 52) offset += compression == biAlphaBitfields ? 16 : 12;
    // Covers the masks after a short header; a header of 52 bytes or more contains them and was
    // already checked against the input size.
    if (offset > bytes.size()) return fail(unsupported);
    red = le32(masks), green = le32(masks + 4), blue = le32(masks + 8);
  }
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    // Zero stands for the full palette, and larger counts are cut to it: at 4 bits, 16 entries or
    // 64 bytes.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    if (offset + colours * 4 > bytes.size()) return fail(unsupported);
    for (std::uint32_t i = 0; i < colours; ++i) palette.push_back(le32(h + offset + i * 4));
    offset += colours * 4;
  }
  const int rows = std::abs(height);
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which round up to 16 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // The pixels follow the header and its tables. The memory that holds them may be
  // larger than they are, never smaller.
  if (bytes.size() < offset + stride * rows) return fail(unsupported);

  RgbaImage image(Rect{0, 0, width, rows});
  for (int y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first, so of three rows, output row 0 reads
    // stored row 2.
    const std::uint8_t* in = h + offset + stride * static_cast<std::size_t>(height > 0 ? rows - 1 - y : y);
    std::uint8_t* out = image.at(0, y);
    for (int x = 0; x < width; ++x, out += 4) {
      std::uint32_t bgr = 0;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const int perByte = 8 / bits;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 takes the upper half of
          // in[1] and x = 3 the lower.
          const int index = in[x / perByte] >> ((perByte - 1 - x % perByte) * bits) & ((1 << bits) - 1);
          // An index past a shortened palette gives black.
          bgr = static_cast<std::size_t>(index) < palette.size() ? palette[static_cast<std::size_t>(index)] : 0;
          break;
        }
        case 16: bgr = le16(in + x * 2); break;
        case 24: bgr = in[x * 3] | in[x * 3 + 1] << 8 | static_cast<std::uint32_t>(in[x * 3 + 2]) << 16; break;
        default: bgr = le32(in + x * 4); break;
      }
      // Palette entries and 24-bit pixels have fixed channel positions; 16 and 32 bits go through
      // the masks, default or declared.
      if (bits <= 8 || bits == 24) {
        out[0] = static_cast<std::uint8_t>(bgr >> 16), out[1] = static_cast<std::uint8_t>(bgr >> 8);
        out[2] = static_cast<std::uint8_t>(bgr);
      } else {
        out[0] = channel(bgr, red), out[1] = channel(bgr, green), out[2] = channel(bgr, blue);
      }
      out[3] = 255;
    }
  }
  return image;
}

}  // namespace scrollcap
