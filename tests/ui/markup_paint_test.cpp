/*
 * Checks the draw commands that paintMarks() makes from a markup document: their order, their
 * geometry after scaling and placing, and their colours. Each test fills a document with marks,
 * paints it once, and compares the flat command list by index, so adding or moving a mark shifts
 * the indices of those behind it.
 */
#include "ui/markup_paint.h"

#include <gtest/gtest.h>

#include "support/marks.h"

#include "ui/fake_measurer.h"

namespace scrollcap::ui {
namespace {

using annotate::mark;
using annotate::tool;
using T = DrawCommand::Type;

mark shape(tool kind, std::vector<annotate::point> points, double width = 4, std::uint32_t colour = 0x1E88E5) {
  return scrollcap::testing::markOf(kind, std::move(points), width, colour);
}

TEST(MarkupPaint, EachMarkBecomesItsCommandsScaledAndPlaced) {
  testing::FakeMeasurer measurer;
  annotate::markup doc;
  // Dragged from the bottom right to the top left; the path is still expected to start at the top
  // left corner.
  doc.add(shape(tool::rectangle, {{110, 60}, {10, 10}}));
  doc.add(shape(tool::number, {{50, 50}}));
  doc.add(shape(tool::mosaic, {{0, 0}, {40, 40}}, 12));
  doc.add(shape(tool::marker, {{0, 100}, {80, 100}}, 16, 0xFFEB3B));
  doc.add(shape(tool::number, {{90, 50}}));
  const std::vector<DrawCommand> c = paintMarks(doc, 1.5f, {100, 200}, measurer);

  // One for the rectangle, two for each number, one for the marker.
  ASSERT_EQ(c.size(), 6u) << "the mosaic is in the pixels, not drawn";
  // The rectangle's stroke lies inside the dragged box.
  EXPECT_EQ(c[0].type, T::path);
  EXPECT_TRUE(c[0].closed);
  EXPECT_FLOAT_EQ(c[0].strokeWidth, 6);
  // A point is scaled and then moved: 10 * 1.5 = 15 from the offset. Half of the stroke's 6 is
  // added to keep the line inside the box.
  EXPECT_EQ(c[0].points.front(), (PointF{100 + 15 + 3, 200 + 15 + 3}));
  EXPECT_EQ(c[0].points[2], (PointF{100 + 165 - 3, 200 + 90 - 3}));
  EXPECT_EQ(c[0].color, (Color{0x1E, 0x88, 0xE5, 255}));
  // A number: its circle, then its digit in white at its middle.
  EXPECT_EQ(c[1].type, T::fillEllipse);
  const float r = static_cast<float>(annotate::numberRadius(4)) * 1.5f;
  EXPECT_EQ(c[1].rect, (RectF{175 - r, 275 - r, 2 * r, 2 * r}));
  EXPECT_EQ(c[2].type, T::text);
  EXPECT_EQ(c[2].text, "1");
  EXPECT_EQ(c[2].color, (Color{255, 255, 255, 255}));
  EXPECT_FLOAT_EQ(c[2].rect.x + c[2].rect.width / 2, 175);
  // The marker is see-through.
  EXPECT_EQ(c[3].type, T::path);
  EXPECT_EQ(c[3].color, (Color{0xFF, 0xEB, 0x3B, markerAlpha}));
  EXPECT_FALSE(c[3].closed);
  // The marks between the two numbers do not count, so the second number is 2.
  EXPECT_EQ(c[5].text, "2") << "numbered in the order they stand";
}

TEST(MarkupPaint, AnArrowEndsInAHeadAndTextKeepsItsLines) {
  testing::FakeMeasurer measurer;
  annotate::markup doc;
  doc.add(shape(tool::arrow, {{0, 0}, {100, 0}}, 4));
  mark text = shape(tool::text, {{10, 20}});
  text.text = "标注\n测试 1";
  text.textSize = 20;
  doc.add(text);
  const std::vector<DrawCommand> c = paintMarks(doc, 1, {0, 0}, measurer);
  // Two for the arrow, head first, and one for each line of the text.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].type, T::fillPolygon);
  EXPECT_EQ(c[0].points.front(), (PointF{100, 0})) << "the head's tip is the arrow's end";
  EXPECT_EQ(c[1].type, T::path);
  EXPECT_LT(c[1].points.back().x, 100) << "the line stops inside the head, so no round cap shows past the tip";
  // The line ends between the head's back corner and its tip, so no gap shows between line and
  // head.
  EXPECT_GT(c[1].points.back().x, c[0].points[1].x);
  EXPECT_EQ(c[2].text, "标注");
  EXPECT_EQ(c[3].text, "测试 1");
  EXPECT_FLOAT_EQ(c[2].font.size, 20);
  EXPECT_FLOAT_EQ(c[3].rect.y - c[2].rect.y, measurer.lineHeight(c[2].font));
}

}  // namespace
}  // namespace scrollcap::ui
