// The processor's renderer: every shape covers its exact area, anti-aliased edges, clips,
// shapes beyond the target's edges, see-through strokes, text masks, both byte orders.
#include "ui/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ui/fake_measurer.h"

namespace scrollcap::ui {
namespace {

using T = DrawCommand::Type;
constexpr Color white{255, 255, 255, 255};

// A pixel buffer with four bytes to a pixel and no padding between rows, for drawing commands into
// and reading single pixels back.
struct Canvas {
  int width, height;
  std::vector<std::uint8_t> bytes;
  // Every byte gets the fill value, the fourth of each pixel included. The cast comes before the
  // multiplication, so the size is worked out in size_t and not in int.
  Canvas(int w, int h, std::uint8_t fill = 0) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 4, fill) {}
  // The view points into `bytes` and must not outlive the canvas. With bgr the first byte of a
  // pixel is blue, otherwise red.
  PixelView view(bool bgr = true) { return {bytes.data(), width, height, width * 4, bgr}; }
  const std::uint8_t* at(int x, int y) const { return bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  // Covered area, from the first channel of white drawn on black.
  double area() const {
    double sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) sum += bytes[i] / 255.0;
    return sum;
  }
  // Draws over what the canvas already holds, so a test that measures one shape needs a new canvas
  // for it.
  void draw(std::vector<DrawCommand> commands, bool bgr = true) {
    testing::FakeTextMasks masks;
    rasterize(view(bgr), commands, masks);
  }
};

constexpr float pi = std::numbers::pi_v<float>;

TEST(Raster, EveryShapeCoversItsArea) {
  struct Case {
    const char* what;
    DrawCommand command;
    double area;
  };
  // The areas come from geometry, not from the renderer. Rounding by 8 takes (4 - pi) * 64, about
  // 55, off the 1200. Outlines are centred on the edge: a stroke of 4 around 40 by 30 reaches from
  // 44 by 34 outside to 36 by 26 inside, which is 560. Round ends add one whole disc to a line.
  const std::vector<Case> cases = {
      {"an aligned rectangle", {.type = T::fillRect, .rect = {10, 10, 30, 20}, .color = white}, 600},
      {"a rectangle off the pixel grid", {.type = T::fillRect, .rect = {10.5f, 10.25f, 30, 20}, .color = white}, 600},
      {"a rounded rectangle",
       {.type = T::fillRect, .rect = {10, 10, 40, 30}, .color = white, .radius = 8},
       1200 - (4 - pi) * 64},
      {"a rectangle's outline", {.type = T::strokeRect, .rect = {10, 10, 40, 30}, .color = white, .strokeWidth = 4},
       44 * 34 - 36 * 26},
      {"a disc", {.type = T::fillEllipse, .rect = {10, 10, 60, 60}, .color = white}, pi * 900},
      {"an ellipse", {.type = T::fillEllipse, .rect = {5.3f, 20.6f, 80, 30}, .color = white}, pi * 40 * 15},
      {"a ring",
       {.type = T::strokeEllipse, .rect = {10, 10, 60, 60}, .color = white, .strokeWidth = 6},
       pi * (33 * 33 - 27 * 27)},
      {"a triangle",
       {.type = T::fillPolygon, .color = white, .points = {{10, 10}, {70, 15}, {30, 62.5f}}},
       0.5 * std::abs((70 - 10) * (62.5 - 10) - (30 - 10) * (15 - 10))},
      {"a line with round ends",
       {.type = T::path, .color = white, .strokeWidth = 8, .points = {{15, 20}, {75, 68}}},
       8 * std::hypot(60, 48) + pi * 16},
      {"a dot", {.type = T::path, .color = white, .strokeWidth = 10, .points = {{40, 40}}}, pi * 25},
  };
  for (const Case& c : cases) {
    Canvas canvas(100, 100);
    canvas.draw({c.command});
    // The tolerance is 0.4 percent plus one pixel, so 3.4 for an area of 600. It leaves room for
    // curves and for rounding to 8 bits.
    EXPECT_NEAR(canvas.area(), c.area, c.area * 0.004 + 1) << c.what;
  }
}

TEST(Raster, EdgesAreAntiAliasedByCoveredArea) {
  Canvas canvas(20, 20);
  // Covers x from 2.5 to 12.5 and y from 4 to 7.75. Columns 2 and 12 are half covered and row 7
  // three quarters; where column 2 meets row 7 the share is 0.375, and 0.375 * 255 rounds to 96.
  canvas.draw({{.type = T::fillRect, .rect = {2.5f, 4, 10, 3.75f}, .color = white}});
  EXPECT_EQ(canvas.at(1, 5)[0], 0);
  EXPECT_EQ(canvas.at(2, 5)[0], 128) << "half the pixel";
  EXPECT_EQ(canvas.at(3, 5)[0], 255);
  EXPECT_EQ(canvas.at(12, 5)[0], 128);
  EXPECT_EQ(canvas.at(5, 7)[0], 191) << "three quarters";
  EXPECT_EQ(canvas.at(2, 7)[0], 96) << "a half of three quarters";
  EXPECT_EQ(canvas.at(5, 8)[0], 0);
}

TEST(Raster, ShapesBeyondTheEdgesDrawWhatIsInside) {
  // The same shapes on a small target and on a large one that holds them whole.
  const std::vector<DrawCommand> shapes = {
      {.type = T::fillEllipse, .rect = {-25.3f, -12, 60, 50}, .color = white},
      {.type = T::path, .color = white, .strokeWidth = 5, .points = {{-40, 30}, {20, 5}, {70, 44}}},
      {.type = T::fillPolygon, .color = white, .points = {{10, 38}, {90, 31}, {44, 60}}},
  };
  for (const DrawCommand& shape : shapes) {
    Canvas small(40, 40), large(200, 200);
    small.draw({shape});
    // The position is in `rect` for the ellipse and in `points` for the path and the polygon, so
    // both are moved.
    DrawCommand moved = shape;
    moved.rect.x += 100, moved.rect.y += 100;
    for (PointF& p : moved.points) p.x += 100, p.y += 100;
    large.draw({moved});
    // Counts pixels that differ by more than one step, which leaves room for rounding at the
    // different coordinates.
    int differ = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) differ += std::abs(small.at(x, y)[0] - large.at(x + 100, y + 100)[0]) > 1;
    EXPECT_EQ(differ, 0) << static_cast<int>(shape.type);
  }
}

TEST(Raster, ClipsKeepTheirRectangleUntilPopped) {
  Canvas canvas(40, 40);
  canvas.draw({{.type = T::pushClip, .rect = {10, 10, 10, 10}},
               {.type = T::fillEllipse, .rect = {0, 0, 40, 40}, .color = white},
               {.type = T::popClip},
               {.type = T::fillRect, .rect = {30, 30, 5, 5}, .color = white}});
  // The clip's corners are about 14 from the disc's centre and its radius is 20, so the disc fills
  // the clip's 100 pixels. The 25 lie outside the clip and show that the pop lifted it.
  EXPECT_NEAR(canvas.area(), 100 + 25, 0.01);
  EXPECT_EQ(canvas.at(9, 15)[0], 0);
  EXPECT_EQ(canvas.at(15, 15)[0], 255);
  EXPECT_EQ(canvas.at(20, 15)[0], 0);
}

TEST(Raster, ASeeThroughStrokeIsAsDarkWhereItCrossesItself) {
  Canvas canvas(60, 60, 200);
  const Color ink{0, 0, 0, 0x66};
  canvas.draw({{.type = T::path, .color = ink, .strokeWidth = 10, .points = {{5, 30}, {55, 30}, {30, 5}, {30, 55}}}});
  // One point under a single stretch of the stroke, one where two stretches cross, and one at a
  // corner where two meet. Blending each stretch separately would darken the last two.
  const int once = canvas.at(10, 30)[0], crossing = canvas.at(30, 30)[0], joint = canvas.at(55, 30)[0];
  // 200 * 102 / 255 is 80, so the stroke leaves 120. The 127 rounds the integer division to the
  // nearest value.
  EXPECT_EQ(once, 200 - (200 * 0x66 + 127) / 255);
  EXPECT_EQ(crossing, once);
  EXPECT_EQ(joint, once);
  EXPECT_EQ(canvas.at(45, 45)[0], 200) << "untouched";
}

TEST(Raster, ColoursGoInTheTargetsByteOrderOverWhatItHolds) {
  for (const bool bgr : {true, false}) {
    Canvas canvas(10, 10, 100);
    canvas.draw({{.type = T::fillRect, .rect = {0, 0, 5, 10}, .color = {250, 20, 0, 255}},
                 {.type = T::fillRect, .rect = {5, 0, 5, 10}, .color = {250, 20, 0, 128}}},
                bgr);
    const std::uint8_t* solid = canvas.at(2, 2);
    const std::uint8_t* half = canvas.at(7, 2);
    EXPECT_EQ(solid[bgr ? 2 : 0], 250);
    EXPECT_EQ(solid[1], 20);
    EXPECT_EQ(solid[bgr ? 0 : 2], 0);
    // Alpha 128 moves the channel about half way to the colour: 100 + 150 * 128 / 255 is 175. The
    // channel going to 0 ends at 50.
    EXPECT_EQ(half[bgr ? 2 : 0], 175);
    EXPECT_EQ(half[bgr ? 0 : 2], 50);
    EXPECT_EQ(solid[3], 100) << "the fourth byte is left alone";
  }
}

TEST(Raster, TextLandsWhereItsBoxIsInItsColourAndClipped) {
  Canvas canvas(60, 30);
  // "ab" at size 10: two blocks 5 wide (4 drawn) and 12 high.
  canvas.draw({{.type = T::pushClip, .rect = {0, 0, 60, 15}},
               {.type = T::text, .rect = {20.4f, 6, 10, 12}, .color = {0, 200, 0, 255}, .text = "ab",
                .font = {"x", 10, 400}},
               {.type = T::popClip}});
  // The box starts at 20.4 and the letters land on whole pixels from 20: the first covers columns
  // 20 to 23, column 24 is the gap, and the second starts at 25. The clip ends at row 15, so row
  // 14 is the last one drawn.
  EXPECT_EQ(canvas.at(20, 6)[1], 200);
  EXPECT_EQ(canvas.at(23, 14)[1], 200);
  EXPECT_EQ(canvas.at(24, 10)[1], 0) << "the gap between the letters";
  EXPECT_EQ(canvas.at(25, 10)[1], 200);
  EXPECT_EQ(canvas.at(19, 10)[1], 0);
  EXPECT_EQ(canvas.at(22, 15)[1], 0) << "clipped";
  EXPECT_EQ(canvas.at(22, 10)[0], 0);
}

TEST(Raster, NothingIsDrawnOutsideTheBoundsOfWhatIsDrawn) {
  // What a frame changes is all the window copies to the screen: a pixel changed outside
  // would stay stale on it.
  const std::vector<std::vector<DrawCommand>> frames = {
      {{.type = T::path, .color = white, .strokeWidth = 9, .points = {{20.3f, 30}, {61, 44.5f}, {35, 70}}, .closed = true}},
      {{.type = T::strokeEllipse, .rect = {30.5f, 20, 40, 25}, .color = white, .strokeWidth = 7}},
      {{.type = T::strokeRect, .rect = {25, 25, 30, 30}, .color = white, .radius = 5, .strokeWidth = 4},
       {.type = T::fillPolygon, .color = white, .points = {{60, 60}, {90, 62}, {70, 90}}}},
      {{.type = T::text, .rect = {40, 40, 15, 12}, .color = white, .text = "abc", .font = {"x", 10, 400}}},
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Canvas canvas(100, 100);
    canvas.draw(frames[i]);
    // Worked out from the commands alone, without looking at the canvas, and then held against the
    // pixels that changed.
    const RectF bounds = drawnBounds(frames[i]);
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if (canvas.at(x, y)[0]) (bounds.contains({x + 0.5f, y + 0.5f}) ? inside : outside)++;
    // Guards against a frame that drew nothing, for which the next check would hold without
    // proving anything.
    EXPECT_GT(inside, 0) << i;
    EXPECT_EQ(outside, 0) << i;
    EXPECT_LT(bounds.width * bounds.height, 100 * 100 / 2) << i << ": bounds that hold everything say nothing";
  }
  // No commands give an empty rectangle.
  EXPECT_EQ(drawnBounds({}), RectF{});
}

}  // namespace
}  // namespace scrollcap::ui
