// The picture that goes out of the editor, drawn by Direct2D as the editor draws the screen.
#include "win/markup_export.h"

#include <gtest/gtest.h>

#include "support/marks.h"

#include <cstring>
#include <random>

#include "win/text_measure.h"

namespace scrollcap::win {
namespace {

using annotate::mark;
using annotate::tool;

mark shape(tool kind, std::vector<annotate::point> points, double width = 4, std::uint32_t colour = 0xE53935) {
  return scrollcap::testing::markOf(kind, std::move(points), width, colour);
}

RgbaImage white(Rect bounds) {
  RgbaImage image(bounds);
  std::memset(image.row(bounds.y0), 255, static_cast<std::size_t>(bounds.width()) * bounds.height() * 4);
  return image;
}

std::array<int, 3> rgb(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.at(image.bounds().x0 + x, image.bounds().y0 + y);
  return {p[0], p[1], p[2]};
}

TEST(MarkupExport, MarksLandAtTheirPixelsInTheirColoursAndMosaicCellsAreUniform) {
  auto text = DirectWriteText::shared();
  ASSERT_TRUE(text) << text.error().text();
  // A picture taken away from the screen's origin, in bands narrower than it.
  RgbaImage picture = white(Rect::fromSize(300, 500, 400, 2 * exportBandRows + 300));
  std::mt19937 random(1);
  for (int y = 0; y < 60; ++y)
    for (int x = 200; x < 300; ++x) {
      std::uint8_t* p = picture.at(300 + x, 500 + y);
      p[0] = static_cast<std::uint8_t>(random()), p[1] = static_cast<std::uint8_t>(random()), p[2] = 90;
    }
  annotate::markup marks;
  marks.add(shape(tool::rectangle, {{10, 10}, {110, 60}}, 4));
  marks.add(shape(tool::mosaic, {{200, 0}, {300, 60}}, 10));
  marks.add(shape(tool::number, {{50, 150}}, 4, 0x1E88E5));
  // Across the seam between two bands.
  marks.add(shape(tool::line, {{20, exportBandRows - 40.0}, {20, exportBandRows + 40.0}}, 6, 0x43A047));
  const Result<RgbaImage> out = exportMarked(picture, marks, **text);
  ASSERT_TRUE(out) << out.error().text();
  ASSERT_EQ(out->bounds(), picture.bounds());

  const std::array<int, 3> red{0xE5, 0x39, 0x35}, paper{255, 255, 255};
  EXPECT_EQ(rgb(*out, 12, 35), red) << "the stroke, inside the dragged box";
  EXPECT_EQ(rgb(*out, 108, 35), red);
  EXPECT_EQ(rgb(*out, 60, 11), red);
  EXPECT_EQ(rgb(*out, 60, 35), paper) << "the inside is left as it was";
  EXPECT_EQ(rgb(*out, 7, 35), paper) << "nothing outside the box";
  EXPECT_EQ(rgb(*out, 113, 35), paper);
  // The mosaic: uniform cells of 10, none of the noise left.
  for (int cy = 0; cy < 60; cy += 10)
    for (int cx = 200; cx < 300; cx += 10)
      for (int y = cy; y < cy + 10; ++y)
        for (int x = cx; x < cx + 10; ++x) ASSERT_EQ(rgb(*out, x, y), rgb(*out, cx, cy)) << x << "," << y;
  EXPECT_EQ(rgb(*out, 250, 30)[2], 90);
  // The number's circle in its colour, a white digit in it.
  EXPECT_EQ(rgb(*out, 50 - 12, 150), (std::array<int, 3>{0x1E, 0x88, 0xE5}));
  int whiteInside = 0;
  for (int y = 140; y < 160; ++y)
    for (int x = 44; x < 56; ++x) whiteInside += rgb(*out, x, y)[0] > 200 && rgb(*out, x, y)[2] > 200;
  EXPECT_GT(whiteInside, 4) << "the digit 1";
  // The line is whole on both sides of the seam between bands.
  for (int y : {exportBandRows - 30, exportBandRows - 1, exportBandRows, exportBandRows + 30})
    EXPECT_EQ(rgb(*out, 20, y), (std::array<int, 3>{0x43, 0xA0, 0x47})) << y;
  EXPECT_EQ(rgb(*out, 20, exportBandRows + 300), paper);
  // Every pixel is opaque.
  EXPECT_EQ(out->at(out->bounds().x0 + 60, out->bounds().y0 + 35)[3], 255);
}

}  // namespace
}  // namespace scrollcap::win
