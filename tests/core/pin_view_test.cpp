// A pinned picture's zoom, opacity, turns and flips, where its window goes, and its pixels.
#include "core/pin/pin_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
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
  const pinCorner after = zoomedAbout({100, 100}, {150, 150}, 1, 2);
  EXPECT_DOUBLE_EQ(after.x, 50);
  EXPECT_DOUBLE_EQ(after.y, 50);
  // Up the ladder a notch at a time, through zooms no pixel shows exactly, and back: the
  // point under the pointer ends where one step would have put it.
  pinView v{.picture = {300, 200}};
  pinCorner c{220, 170};
  for (int i = 0; i < 4; ++i) {
    const double from = v.zoom;
    ASSERT_TRUE(v.zoomBy(1));
    c = zoomedAbout(c, {320, 220}, from, v.zoom);
  }
  EXPECT_DOUBLE_EQ(v.zoom, 2);
  EXPECT_NEAR(c.x, 320 - 2 * 100, 1e-9);
  EXPECT_NEAR(c.y, 220 - 2 * 50, 1e-9);
  for (int i = 0; i < 4; ++i) {
    const double from = v.zoom;
    ASSERT_TRUE(v.zoomBy(-1));
    c = zoomedAbout(c, {320, 220}, from, v.zoom);
  }
  EXPECT_NEAR(c.x, 220, 1e-9);
  EXPECT_NEAR(c.y, 170, 1e-9);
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

TEST(PinView, PixelsAreThePictureTurnedFlippedAndZoomedInsideTheFrameAndACopyIsTurnedAndFlipped) {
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
    // A copy or a save gives the same pixels, whatever the zoom.
    pinView zoomed = v;
    zoomed.zoom = 3;
    const RgbaImage out = orientedPicture(picture, zoomed);
    ASSERT_EQ(out.width(), shown.x) << c.what;
    ASSERT_EQ(out.height(), shown.y) << c.what;
    for (int y = 0; y < shown.y; ++y)
      for (int x = 0; x < shown.x; ++x) EXPECT_EQ(out.at(x, y)[0], c.rows[y][x]) << c.what << " copied " << x << "," << y;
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

TEST(PinView, APinDrawsAtItsCornerInsideASoftShadow) {
  RgbaImage picture(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) std::memcpy(picture.at(x, y), std::array<std::uint8_t, 4>{9, 8, 7, 255}.data(), 4);
  const pinView v{.picture = {2, 2}};
  // The framed pin is 4 × 4 at 5,5 in a surface with 5 pixels of shadow each way.
  std::vector<std::uint32_t> words(14 * 14, 0xDEADBEEF);
  const pixelWords surface{words.data(), 14, 14};
  const Rect framed{5, 5, 9, 9};
  paintShadow(surface, framed, 5);
  paintPin(picture, v, surface, 0xFF123456, {5, 5});
  EXPECT_EQ(surface.at(5, 5), 0xFF123456u);
  EXPECT_EQ(surface.at(6, 6), 0xFF090807u);
  EXPECT_EQ(surface.at(7, 7), 0xFF090807u);
  EXPECT_EQ(surface.at(8, 8), 0xFF123456u);
  // Premultiplied black, darkest beside the frame, nothing at the surface's edge.
  const auto alpha = [&](int x, int y) { return surface.at(x, y) >> 24; };
  for (const auto& [x, y] : {std::pair{4, 6}, {9, 6}, {6, 4}, {6, 9}, {0, 0}, {13, 13}})
    EXPECT_EQ(surface.at(x, y) & 0xFFFFFF, 0u) << x << "," << y;
  EXPECT_GT(alpha(4, 6), alpha(2, 6));
  EXPECT_GT(alpha(2, 6), alpha(0, 6));
  EXPECT_EQ(alpha(4, 6), alpha(9, 6)) << "the same all round";
  EXPECT_EQ(alpha(0, 0), 0u);
  EXPECT_GT(alpha(4, 6), 0u);
}

}  // namespace
}  // namespace scrollcap::pin
