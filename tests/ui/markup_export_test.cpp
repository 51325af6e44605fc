// The picture that goes out of the editor, drawn by the renderer the editor draws the
// screen with.
#include "ui/markup_export.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "support/marks.h"
#include "ui/fake_measurer.h"

namespace scrollcap::ui {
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
  testing::FakeMeasurer measurer;
  testing::FakeTextMasks masks;
  // A picture taken away from the screen's origin, as tall as a long screenshot.
  RgbaImage picture = white(Rect::fromSize(300, 500, 400, 6000));
  std::mt19937 random(1);
  for (int y = 0; y < 60; ++y)
    for (int x = 200; x < 300; ++x) {
      std::uint8_t* p = picture.at(300 + x, 500 + y);
      p[0] = static_cast<std::uint8_t>(random()), p[1] = static_cast<std::uint8_t>(random()), p[2] = 90;
    }
  const RgbaImage before = picture.clone();
  annotate::markup marks;
  marks.add(shape(tool::rectangle, {{10, 10}, {110, 60}}, 4));
  marks.add(shape(tool::mosaic, {{200, 0}, {300, 60}}, 10));
  marks.add(shape(tool::number, {{50, 150}}, 4, 0x1E88E5));
  marks.add(shape(tool::number, {{50, 250}}, 4, 0x1E88E5));
  marks.add(shape(tool::line, {{20, 5000}, {20, 5900}}, 6, 0x43A047));
  const RgbaImage out = exportMarked(picture, marks, measurer, masks);
  ASSERT_EQ(out.bounds(), picture.bounds());
  EXPECT_EQ(rgb(picture, 12, 35), rgb(before, 12, 35)) << "the picture given is left as it was";

  const std::array<int, 3> red{0xE5, 0x39, 0x35}, paper{255, 255, 255}, blue{0x1E, 0x88, 0xE5};
  EXPECT_EQ(rgb(out, 12, 35), red) << "the stroke, inside the dragged box";
  EXPECT_EQ(rgb(out, 108, 35), red);
  EXPECT_EQ(rgb(out, 60, 11), red);
  EXPECT_EQ(rgb(out, 60, 35), paper) << "the inside is left as it was";
  EXPECT_EQ(rgb(out, 7, 35), paper) << "nothing outside the box";
  EXPECT_EQ(rgb(out, 113, 35), paper);
  // The mosaic: uniform cells of 10, none of the noise left.
  for (int cy = 0; cy < 60; cy += 10)
    for (int cx = 200; cx < 300; cx += 10)
      for (int y = cy; y < cy + 10; ++y)
        for (int x = cx; x < cx + 10; ++x) ASSERT_EQ(rgb(out, x, y), rgb(out, cx, cy)) << x << "," << y;
  EXPECT_EQ(rgb(out, 250, 30)[2], 90);
  // The numbers' circles in their colour, their digits white in them: the fake text is a
  // block a digit wide, so the second number's block is where the first's is.
  for (const int y : {150, 250}) {
    EXPECT_EQ(rgb(out, 50 - 12, y), blue) << y;
    EXPECT_EQ(rgb(out, 50, y), paper) << y;
  }
  // The line far down the picture, whole.
  for (int y : {5003, 5500, 5897}) EXPECT_EQ(rgb(out, 20, y), (std::array<int, 3>{0x43, 0xA0, 0x47})) << y;
  EXPECT_EQ(rgb(out, 20, 5950), paper);
  EXPECT_EQ(out.at(out.bounds().x0 + 60, out.bounds().y0 + 35)[3], 255) << "every pixel opaque";
}

}  // namespace
}  // namespace scrollcap::ui
