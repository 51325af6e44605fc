// Sideways long screenshots: the frames turned on their side go through the same engine.
// A turned picture is the picture read by columns; a sideways run gives, turned back, what
// the same run upright gives; a wide table with a frozen column and a scroll bar is joined
// exactly, the two kept once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/image/transpose.h"
#include "core/longshot/stitch.h"
#include "scroll_fixture.h"
#include "stitch_cases.h"
#include "support/pictures.h"

namespace scrollcap {
namespace {

using testing::samePixels;

TEST(Transpose, ColumnsBecomeRowsForAnySizeAndAnyPlace) {
  // Sizes around the four-pixel steps and the tiles, and a part of a larger picture.
  const RgbaImage big = testing::noisePicture({-5, 3, 140, 90}, 7);
  const std::vector<RgbaImage> cases = {testing::noisePicture({0, 0, 1, 1}, 1), testing::noisePicture({0, 0, 3, 7}, 2),
                                        testing::noisePicture({0, 0, 67, 5}, 3),
                                        testing::noisePicture({0, 0, 129, 131}, 4), big.sub({10, 20, 77, 83})};
  for (const RgbaImage& image : cases) {
    SCOPED_TRACE(::testing::Message() << image.width() << " x " << image.height());
    const RgbaImage t = transposed(image);
    ASSERT_EQ(t.width(), image.height());
    ASSERT_EQ(t.height(), image.width());
    EXPECT_EQ(t.bounds().x0, 0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ASSERT_EQ(0, std::memcmp(t.at(y, x), image.at(image.bounds().x0 + x, image.bounds().y0 + y), 4))
            << x << "," << y;
  }
  EXPECT_TRUE(transposed(RgbaImage{}).empty());
}

TEST(SidewaysStitch, EveryRunTurnedGivesItsUprightPictureTurned) {
  // Every case the upright engine is held to, whole and stopped after its second frame:
  // the same seams, the same fixed edges, the same refusals.
  for (const testing::stitchCase& c : testing::stitchCases()) {
    SCOPED_TRACE(c.label);
    std::vector<RgbaImage> sideways;
    for (const RgbaImage& f : c.frames) sideways.push_back(transposed(f));
    for (std::size_t n : {std::min<std::size_t>(2, c.frames.size()), c.frames.size()}) {
      stitchReport upright, turned;
      auto want = stitchFrames(std::span<const RgbaImage>(c.frames.data(), n), &upright);
      auto got = stitchFramesSideways(std::span<const RgbaImage>(sideways.data(), n), &turned);
      ASSERT_EQ(static_cast<bool>(want), static_cast<bool>(got)) << n;
      if (!want) {
        EXPECT_EQ(want.error().text(), got.error().text());
        continue;
      }
      ASSERT_TRUE(samePixels(*got, transposed(*want))) << "stopped after " << n;
      EXPECT_EQ(turned.top, upright.top);
      EXPECT_EQ(turned.bottom, upright.bottom);
      EXPECT_EQ(turned.steps.size(), upright.steps.size());
    }
  }
}

TEST(SidewaysStitch, AWideTableWithAFrozenColumnAndAScrollBarIsJoinedExactly) {
  // A 4000-column table seen 900 columns at a time, moved 310 columns a step (the last
  // step shorter), between a frozen first column of 120 and a scroll bar of 17 on the right.
  const int viewport = 900, height = 360, wide = 4000;
  const RgbaImage table = transposed(testing::richPage(height, wide, 11));
  const RgbaImage frozen = transposed(testing::richPage(height, 120, 12));
  RgbaImage bar(17, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 17; ++x) {
      std::uint8_t* p = bar.at(x, y);
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x == 0 ? 160 : 230), p[3] = 255;
    }
  std::vector<int> offsets;
  for (int o = 0; o + viewport < wide; o += 310) offsets.push_back(o);
  offsets.push_back(wide - viewport);
  // Upright, the frozen column is a header and the bar a footer.
  std::vector<RgbaImage> frames;
  for (const RgbaImage& f : testing::windowFrames(transposed(frozen), transposed(table), transposed(bar), viewport, offsets))
    frames.push_back(transposed(f));
  ASSERT_EQ(frames[0].width(), 120 + viewport + 17);

  stitchReport report;
  auto got = stitchFramesSideways(frames, &report);
  ASSERT_TRUE(got) << got.error().text();
  const RgbaImage want = transposed(testing::stack({transposed(frozen), transposed(table), transposed(bar)}));
  EXPECT_EQ(got->width(), want.width());
  EXPECT_TRUE(samePixels(*got, want)) << "the table is not joined exactly";
  EXPECT_EQ(report.top, 120) << "the frozen column";
}

}  // namespace
}  // namespace scrollcap
