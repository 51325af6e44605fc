#include "app/app_icon.h"

#include <gtest/gtest.h>

#include "core/image/png.h"

namespace scrollcap::app {
namespace {

// Counts the accent pixels a rectangle list covers, to compare with the drawing.
TEST(AppIcon, DrawsTheCaptureFrameGlyphAndEncodesIt) {
  const auto bytes = appIcon(idleAccent);
  auto decoded = decodePng(bytes);
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_EQ(decoded->width(), 32);
  ASSERT_EQ(decoded->height(), 32);
  struct Probe {
    int x, y;
    bool painted;
  };
  const Probe probes[] = {
      {4, 4, true},   {12, 7, true},   {13, 4, false},  {7, 12, true},   {8, 8, false},  // top left
      {27, 4, true},  {18, 4, false},  {24, 12, true},  {23, 12, false},                 // top right
      {4, 27, true},  {4, 18, false},  {12, 27, true},                                   // bottom left
      {27, 27, true}, {27, 19, true},  {27, 18, false},                                  // bottom right
      {13, 13, true}, {18, 18, true},  {19, 19, false}, {12, 13, false},                 // centre
      {0, 0, false},  {31, 31, false}, {16, 8, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
    const std::uint8_t* px = decoded->at(p.x, p.y);
    if (p.painted) {
      EXPECT_EQ(px[0], 5);
      EXPECT_EQ(px[1], 150);
      EXPECT_EQ(px[2], 105);
      EXPECT_EQ(px[3], 255);
    } else {
      EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0);
    }
  }
  int painted = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) painted += decoded->at(x, y)[3] != 0;
  // Four brackets of 9×4 + 4×9 − 4×4 overlap = 56 each, plus the 6 × 6 square.
  EXPECT_EQ(painted, 4 * 56 + 36);
}

}  // namespace
}  // namespace scrollcap::app
