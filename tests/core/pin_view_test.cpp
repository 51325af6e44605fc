// A pinned picture's zoom, opacity, turns and flips, where its window goes, and its pixels.
#include "core/pin/pin_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace scrollcap::pin {
namespace {

TEST(PinView, TheWheelClimbsALadderFromTenToEightHundredPercent) {
  pinView v{.picture = {300, 200}};
  EXPECT_TRUE(v.zoomBy(4));
  EXPECT_DOUBLE_EQ(v.zoom, 2) << "four notches double it";
  EXPECT_EQ(v.shown(), (Point{600, 400}));
  EXPECT_TRUE(v.zoomBy(-4));
  EXPECT_DOUBLE_EQ(v.zoom, 1) << "and four back are 100 % again";
  EXPECT_TRUE(v.zoomBy(100));
  EXPECT_DOUBLE_EQ(v.zoom, maxZoom);
  EXPECT_FALSE(v.zoomBy(1)) << "no further";
  EXPECT_TRUE(v.zoomBy(-100));
  EXPECT_DOUBLE_EQ(v.zoom, minZoom);
  EXPECT_FALSE(v.zoomBy(-1));
  // A picture scaled to fit its monitor starts between steps and goes to the next one.
  pinView fitted{.picture = {300, 5000}, .zoom = 0.43};
  EXPECT_TRUE(fitted.zoomBy(1));
  EXPECT_DOUBLE_EQ(fitted.zoom, 0.5);
  fitted.zoom = 0.43;
  EXPECT_TRUE(fitted.zoomBy(-1));
  EXPECT_DOUBLE_EQ(fitted.zoom, 0.333);
}

TEST(PinView, OpacityGoesByTenthsFromTwentyPercentToOpaque) {
  pinView v{.picture = {10, 10}};
  EXPECT_FALSE(v.fadeBy(1)) << "opaque already";
  EXPECT_TRUE(v.fadeBy(-3));
  EXPECT_DOUBLE_EQ(v.opacity, 0.7);
  EXPECT_TRUE(v.fadeBy(-20));
  EXPECT_DOUBLE_EQ(v.opacity, minOpacity);
  EXPECT_FALSE(v.fadeBy(-1));
}

TEST(PinView, TheWindowZoomsAboutThePointer) {
  // The pointer a quarter across and half down a 200 × 100 picture at 100,100.
  const Rect after = zoomedAbout(Rect::fromSize(100, 100, 200, 100), {150, 150}, {200, 100}, {400, 200});
  EXPECT_EQ(after, Rect::fromSize(50, 50, 400, 200));
}

TEST(PinView, APinStartsWhereItsPictureWasTakenElseAtThePointerAlwaysOnTheWorkArea) {
  const Rect work{0, 0, 1280, 760};
  struct Case {
    const char* what;
    Point size;
    Rect place;
    Point pointer;
    Rect area;
    double zoom;
  };
  const std::vector<Case> cases = {
      {"at its place", {200, 100}, Rect::fromSize(300, 200, 200, 100), {5, 5}, Rect::fromSize(300, 200, 200, 100), 1},
      {"no place: centred on the pointer", {200, 100}, {}, {640, 400}, Rect::fromSize(540, 350, 200, 100), 1},
      {"no place, by an edge: pushed inside with its frame", {200, 100}, {}, {10, 755},
       Rect::fromSize(1, 659, 200, 100), 1},
      {"its place partly off the work area", {200, 100}, Rect::fromSize(1200, 700, 200, 100), {0, 0},
       Rect::fromSize(1079, 659, 200, 100), 1},
      {"taller than the work area: scaled to fit", {300, 3032}, {}, {640, 380}, Rect::fromSize(603, 1, 75, 758), 0.25},
  };
  for (const Case& c : cases) {
    const pinStart s = placePin(c.size, c.place, c.pointer, work);
    EXPECT_EQ(s.area, c.area) << c.what;
    EXPECT_DOUBLE_EQ(s.zoom, c.zoom) << c.what;
  }
}

TEST(PinView, PixelsAreThePictureTurnedFlippedAndZoomedInsideTheFrame) {
  // A 3 × 2 picture whose pixels are numbered 0 to 5 in their red.
  RgbaImage picture(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = picture.at(x, y);
      p[0] = static_cast<std::uint8_t>(y * 3 + x), p[1] = 0, p[2] = 0, p[3] = 255;
    }
  struct Case {
    const char* what;
    int turns;
    bool mirrored, flipped;
    std::vector<std::vector<int>> rows;  // the red of each shown pixel
  };
  const std::vector<Case> cases = {
      {"as taken", 0, false, false, {{0, 1, 2}, {3, 4, 5}}},
      {"a quarter clockwise", 1, false, false, {{3, 0}, {4, 1}, {5, 2}}},
      {"upside down", 2, false, false, {{5, 4, 3}, {2, 1, 0}}},
      {"a quarter anticlockwise", 3, false, false, {{2, 5}, {1, 4}, {0, 3}}},
      {"mirrored", 0, true, false, {{2, 1, 0}, {5, 4, 3}}},
      {"flipped", 0, false, true, {{3, 4, 5}, {0, 1, 2}}},
  };
  for (const Case& c : cases) {
    const pinView v{.picture = {3, 2}, .turns = c.turns, .mirrored = c.mirrored, .flipped = c.flipped};
    const Point shown = v.shown();
    std::vector<std::uint32_t> words(static_cast<std::size_t>(shown.x + 2) * (shown.y + 2));
    const pixelWords surface{words.data(), shown.x + 2, shown.y + 2};
    paintPin(picture, v, surface, 0xFF123456);
    ASSERT_EQ(shown.y, static_cast<int>(c.rows.size())) << c.what;
    for (int y = 0; y < shown.y; ++y)
      for (int x = 0; x < shown.x; ++x)
        EXPECT_EQ(surface.at(x + 1, y + 1), 0xFF000000u | static_cast<std::uint32_t>(c.rows[y][x]) << 16)
            << c.what << " at " << x << "," << y;
    EXPECT_EQ(surface.at(0, 0), 0xFF123456u) << "the frame";
    EXPECT_EQ(surface.at(shown.x + 1, shown.y + 1), 0xFF123456u);
  }
  // At 200 % each pixel is two by two.
  const pinView twice{.picture = {3, 2}, .zoom = 2};
  std::vector<std::uint32_t> words(8 * 6);
  const pixelWords surface{words.data(), 8, 6};
  paintPin(picture, twice, surface, 0);
  EXPECT_EQ(surface.at(1, 1), surface.at(2, 2));
  EXPECT_EQ(surface.at(3, 1) >> 16 & 0xFF, 1u);
  EXPECT_EQ(surface.at(6, 4) >> 16 & 0xFF, 5u);
}

}  // namespace
}  // namespace scrollcap::pin
