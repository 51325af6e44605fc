#include "core/selection/magnifier.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/pictures.h"

namespace scrollcap {
namespace {

TEST(Magnifier, SaysThePixelsColourBothWays) {
  const std::uint8_t pixel[4] = {255, 8, 171, 255};
  EXPECT_EQ(rgbText(pixel), "RGB(255, 8, 171)");
  EXPECT_EQ(hexText(pixel), "#FF08AB");
  const std::uint8_t black[4] = {0, 0, 0, 255};
  EXPECT_EQ(rgbText(black), "RGB(0, 0, 0)");
  EXPECT_EQ(hexText(black), "#000000");
}

TEST(Magnifier, StaysBesideThePointerAndInsideTheSurface) {
  const Rect surface{0, 0, 1920, 1080};
  struct Case {
    const char* label;
    Point pointer;
    unsigned dpi;
    Rect box;
  };
  // 15 pixels of 8, a pixel of border each side: 122, 20 away from the pointer.
  // clang-format off
  const Case cases[] = {
      {"below and right", {100, 100}, 96, Rect::fromSize(120, 120, 122, 122)},
      {"left of it at the right edge", {1900, 100}, 96, Rect::fromSize(1900 - 20 - 122, 120, 122, 122)},
      {"above it at the bottom", {100, 1070}, 96, Rect::fromSize(120, 1070 - 20 - 122, 122, 122)},
      {"larger at 144 DPI", {100, 100}, 144, Rect::fromSize(130, 130, 182, 182)},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(magnifierBox(c.pointer, surface, c.dpi), c.box) << c.label;
    EXPECT_TRUE(magnifierBox(c.pointer, surface, c.dpi).inside(surface)) << c.label;
  }
}

TEST(Magnifier, EachPixelBecomesASquareAndThePointersIsFramed) {
  // A screen whose pixel (x, y) has red x and green y, at an offset, as monitors are.
  const RgbaImage screen = testing::pixelPicture({-50, 0, 50, 60}, [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x + 100), static_cast<std::uint8_t>(y), 30, 255};
  });
  std::vector<std::uint32_t> words(300 * 300, 0);
  const pixelWords surface{words.data(), 300, 300};
  const Rect box = magnifierBox({10, 10}, surface.bounds(), 96);
  paintMagnifier(surface, box, screen, {-48, 20});
  const auto square = [&](int i, int j) { return surface.at(box.x0 + 1 + i * 8 + 4, box.y0 + 1 + j * 8 + 4); };
  EXPECT_EQ(square(7, 7), 0xFF000000u | (-48 + 100) << 16 | 20 << 8 | 30) << "the pixel under the pointer";
  EXPECT_EQ(square(8, 9), 0xFF000000u | (-47 + 100) << 16 | 22 << 8 | 30);
  EXPECT_EQ(square(0, 7), 0xFF000000u) << "left of the screen: black";
  // Every square is one colour.
  for (int y = 0; y < 8; ++y)
    for (int x = 1; x < 7; ++x) EXPECT_EQ(surface.at(box.x0 + 1 + 9 * 8 + x, box.y0 + 1 + 9 * 8 + y), square(9, 9));
  // The cross-hair just outside the centre square; the border around the whole.
  EXPECT_EQ(surface.at(box.x0 + 1 + 7 * 8 + 4, box.y0 + 1 + 7 * 8 - 1), 0xFF10B981u);
  EXPECT_EQ(surface.at(box.x0, box.y0 + 50), 0xFFFFFFFFu);
  EXPECT_EQ(surface.at(box.x1 + 1, box.y0 + 50), 0u) << "nothing beside it";
}

}  // namespace
}  // namespace scrollcap
