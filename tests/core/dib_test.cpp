/*
 * Checks the two ways bitmap data becomes an RgbaImage: rgbaFromDIB, for a bare buffer of
 * four-byte pixels, and decodeDib, for a packed bitmap with header, masks and palette. The first
 * is compared byte by byte with its source. For the second, packedDib serialises a described
 * bitmap into bytes, decodeDib reads them back, and rgbOf turns each pixel into 0xRRGGBB for
 * comparison with a hand-written table. The refusal cases start from one small bitmap and spoil
 * one aspect at a time.
 */
#include "core/image/dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace scrollcap {
namespace {

// Copies the bytes into a buffer the dibPixels owns, so the caller's array stays available for
// comparison. The size is passed on as given, which lets a test hand over too few bytes.
dibPixels bgrx(const std::uint8_t* bytes, std::size_t size) {
  dibPixels p{std::make_unique<std::uint8_t[]>(size), size};
  std::memcpy(p.bytes.get(), bytes, size);
  return p;
}

TEST(RgbaFromDIB, SwapsRedAndBlueAndMakesEveryPixelOpaque) {
  // Widths around the 4-pixel vector step, so both the vector body and the tail run.
  for (int width : {1, 3, 4, 5, 9}) {
    SCOPED_TRACE(width);
    const int height = 3;
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[size]);
    // 37 is odd, so the values repeat only after 256 bytes, and the largest image here has 9 * 3 *
    // 4 = 108. Every source byte is therefore different, and a swapped channel or misplaced pixel
    // shows up. The first pixel, 11, 48, 85, 122, must come out as 85, 48, 11, 255.
    for (std::size_t i = 0; i < size; ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
    RgbaImage image = rgbaFromDIB(bgrx(source.get(), size), width, height);
    ASSERT_EQ(image.bounds(), (Rect{0, 0, width, height}));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* in = source.get() + (static_cast<std::size_t>(y) * width + x) * 4;
        const std::uint8_t* out = image.at(x, y);
        ASSERT_EQ(out[0], in[2]) << x << "," << y;
        ASSERT_EQ(out[1], in[1]) << x << "," << y;
        ASSERT_EQ(out[2], in[0]) << x << "," << y;
        ASSERT_EQ(out[3], 255) << x << "," << y;
      }
  }
}

TEST(RgbaFromDIB, ABufferShorterThanTheSizeGivesNoImage) {
  const std::uint8_t bytes[12] = {};
  // A 2 by 2 image needs 16 bytes and gets 12; the result is an empty image, not a partly filled
  // one.
  EXPECT_TRUE(rgbaFromDIB(bgrx(bytes, sizeof bytes), 2, 2).empty());
}

// A packed bitmap as a program would put it on the clipboard: `header` bytes of header
// (40, 108 or 124), `masks` after a plain header, `palette`, then the pixels as given.
struct packedDib {
  std::uint32_t header = 40;
  // A negative height means the rows are stored top first; a positive one means bottom first.
  std::int32_t width = 0, height = 0;
  std::uint16_t bits = 32;
  // 0 is uncompressed, 1 is run-length encoding for 8 bits, 3 says that colour masks are given.
  std::uint32_t compression = 0;
  // Palette entries are 0x00RRGGBB; written low byte first they become blue, green, red, zero, the
  // order a bitmap stores.
  std::vector<std::uint32_t> masks, palette;
  std::vector<std::uint8_t> pixels;

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out;
    // Shifts give little-endian output whatever the byte order of the machine running the test.
    auto put32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(header), put32(static_cast<std::uint32_t>(width)), put32(static_cast<std::uint32_t>(height));
    // Two 16-bit fields: one plane, then the bit count, whose high byte is fixed at zero, so
    // `bits` must stay below 256.
    out.push_back(1), out.push_back(0), out.push_back(static_cast<std::uint8_t>(bits)), out.push_back(0);
    // The palette's length goes into the colours-used field. It matters for the 8-bit case with
    // three entries: the pixels start 12 bytes after the header, not after a full table of 256.
    // The image size field stays 0, so the decoder has to work it out from width, height and
    // depth.
    put32(compression), put32(0), put32(0), put32(0), put32(static_cast<std::uint32_t>(palette.size())), put32(0);
    // A later header carries the masks in its own fields.
    if (header > 40) {
      for (std::size_t i = 0; i < 4; ++i) put32(i < masks.size() ? masks[i] : 0);
      // 40 bytes of common fields and four masks make 56, so this pads 108 or 124 byte headers
      // with zeros and never cuts a mask.
      out.resize(header, 0);
    } else {
      for (std::uint32_t m : masks) put32(m);
    }
    for (std::uint32_t c : palette) put32(c);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

// Also checks that the pixel is opaque, so each comparison through it covers alpha, even where the
// source's fourth byte is 0.
std::uint32_t rgbOf(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.at(x, y);
  EXPECT_EQ(p[3], 255) << x << "," << y;
  return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST(DecodeDib, EveryDepthAndLayoutGivesItsPixelsTopRowFirst) {
  struct Case {
    const char* label;
    packedDib dib;
    // Values are worked out by hand. In the 1-bit row, 10100000 01000000 sets pixels 0, 2 and 9;
    // in the 4-bit row, 0x12 is index 1 and then 2, high half first; in 5-5-5, 0x7C00 is full red,
    // and its 31 must widen to 255.
    std::vector<std::vector<std::uint32_t>> expected;  // rows of 0xRRGGBB, top first
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"32 bits, top-down, the fourth byte unset",
       {.width = 2, .height = -2, .bits = 32,
        .pixels = {0x30, 0x20, 0x10, 0, 0xFF, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0xFF, 0x80}},
       {{0x102030, 0x0000FF}, {0x030201, 0xFF0000}}},
      {"32 bits, bottom-up",
       {.width = 1, .height = 2, .bits = 32, .pixels = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0}},
       {{0x00FF00}, {0x0000FF}}},
      {"24 bits, bottom-up, rows padded to four bytes",
       {.width = 1, .height = 2, .bits = 24, .pixels = {0, 0, 0xFF, 0, 0x10, 0x20, 0x30, 0}},
       {{0x302010}, {0xFF0000}}},
      {"8 bits with a palette of three",
       {.width = 3, .height = -1, .bits = 8, .palette = {0x00FF0000, 0x0000FF00, 0x00123456},
        .pixels = {2, 0, 1, 0}},
       {{0x123456, 0xFF0000, 0x00FF00}}},
      {"1 bit, the most significant bit first",
       {.width = 10, .height = -1, .bits = 1, .palette = {0x000000, 0xFFFFFF},
        .pixels = {0b10100000, 0b01000000, 0, 0}},
       {{0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF}}},
      {"4 bits",
       {.width = 3, .height = -1, .bits = 4, .palette = {0x000000, 0x0000FF, 0x00FF00},
        .pixels = {0x12, 0x00, 0, 0}},
       {{0x0000FF, 0x00FF00, 0x000000}}},
      {"16 bits, 5-5-5 by default",
       {.width = 2, .height = -1, .bits = 16, .pixels = {0x00, 0x7C, 0x1F, 0x00}},
       {{0xFF0000, 0x0000FF}}},
      {"16 bits, 5-6-5 bit fields after a plain header",
       {.width = 2, .height = -1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0xE0, 0x07, 0x00, 0xF8}},
       {{0x00FF00, 0xFF0000}}},
      {"32 bits, bit fields in a version 5 header",
       {.header = 124, .width = 1, .height = -1, .bits = 32, .compression = 3,
        .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, .pixels = {0x11, 0x22, 0x33, 0x44}},
       {{0x112233}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = c.dib.bytes();
    // The 0xEE filler would show up in the pixels if they were located by counting back from the
    // end of the buffer.
    bytes.resize(bytes.size() + 16, 0xEE);  // the clipboard's memory may be larger than its bitmap
    const Result<RgbaImage> image = decodeDib(bytes);
    ASSERT_TRUE(image) << c.label << ": " << image.error().text();
    // The sizes are asserted first because the loops index `expected` by the image's own width and
    // height.
    ASSERT_EQ(image->width(), static_cast<int>(c.expected[0].size())) << c.label;
    ASSERT_EQ(image->height(), static_cast<int>(c.expected.size())) << c.label;
    for (int y = 0; y < image->height(); ++y)
      for (int x = 0; x < image->width(); ++x)
        EXPECT_EQ(rgbOf(*image, x, y), c.expected[y][x]) << c.label << " at " << x << "," << y;
  }
}

TEST(DecodeDib, WhatIsNotABitmapItCanReadIsRefused) {
  // Two rows of two four-byte pixels are exactly 16 bytes, so with the 40-byte header the bitmap
  // has 56, and removing a single byte makes it too short.
  const packedDib good{.width = 2, .height = 2, .bits = 32, .pixels = std::vector<std::uint8_t>(16)};
  std::vector<std::uint8_t> truncated = good.bytes();
  truncated.pop_back();
  packedDib rle = good;
  rle.bits = 8, rle.compression = 1;
  packedDib zeroWidth = good;
  zeroWidth.width = 0;
  packedDib huge = good;
  // The header now promises 4000 * 4000 * 4 = 64,000,000 bytes of pixels, while 16 follow it.
  huge.width = 4000, huge.height = 4000;
  packedDib odd = good;
  odd.bits = 7;
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"empty", {}},
      {"a header cut short", std::vector<std::uint8_t>(truncated.begin(), truncated.begin() + 20)},
      {"pixels cut short", truncated},
      {"run-length compressed", rle.bytes()},
      {"no width", zeroWidth.bytes()},
      {"larger than its bytes could hold", huge.bytes()},
      {"seven bits a pixel", odd.bytes()},
  };
  for (const auto& [label, bytes] : cases) {
    const Result<RgbaImage> image = decodeDib(bytes);
    ASSERT_FALSE(image) << label;
    // Every kind of refusal gives the same message, so the text does not tell the causes apart.
    EXPECT_EQ(image.error().text(), "剪贴板中的图片格式无法识别") << label;
  }
}

}  // namespace
}  // namespace scrollcap
