#include "core/image/dib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace scrollcap {
namespace {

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
  EXPECT_TRUE(rgbaFromDIB(bgrx(bytes, sizeof bytes), 2, 2).empty());
}

}  // namespace
}  // namespace scrollcap
