#include "core/image/redact.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

namespace scrollcap {
namespace {

// Noise: every pixel different from its neighbours, the hardest picture to hide.
RgbaImage noise(int width, int height, unsigned seed) {
  RgbaImage image(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = static_cast<std::uint8_t>(random()), p[1] = static_cast<std::uint8_t>(random());
      p[2] = static_cast<std::uint8_t>(random()), p[3] = 255;
    }
  return image;
}

bool samePixels(const RgbaImage& a, const RgbaImage& b, Rect r) {
  for (int y = r.y0; y < r.y1; ++y)
    if (std::memcmp(a.at(r.x0, y), b.at(r.x0, y), static_cast<std::size_t>(r.width()) * 4) != 0) return false;
  return true;
}

// The same picture with the pixels of each cell of `area` shuffled among themselves: the
// same cell averages, none of the same detail.
RgbaImage shuffledCells(const RgbaImage& image, Rect area, int cell, unsigned seed) {
  RgbaImage out = image.clone();
  std::mt19937 random(seed);
  for (int cy = area.y0; cy < area.y1; cy += cell)
    for (int cx = area.x0; cx < area.x1; cx += cell) {
      std::vector<Point> at;
      for (int y = cy; y < std::min(cy + cell, area.y1); ++y)
        for (int x = cx; x < std::min(cx + cell, area.x1); ++x) at.push_back({x, y});
      std::vector<Point> from = at;
      std::shuffle(from.begin(), from.end(), random);
      for (std::size_t i = 0; i < at.size(); ++i)
        std::memcpy(out.at(at[i].x, at[i].y), image.at(from[i].x, from[i].y), 4);
    }
  return out;
}

using redaction = std::function<void(const RgbaImage&, Rect, int)>;
struct Way {
  const char* name;
  redaction apply;
};
const Way ways[] = {{"mosaic", pixelate}, {"blur", blurAway}};

TEST(Redact, MosaicCellsAreUniformAveragesCountedFromTheAreaAndCutAtItsEdge) {
  RgbaImage image = noise(40, 30, 1);
  const RgbaImage original = image.clone();
  const Rect area{5, 3, 27, 20};  // 22 × 17: the last cells of each row and column are cut
  pixelate(image, area, 8);
  for (int cy = area.y0; cy < area.y1; cy += 8)
    for (int cx = area.x0; cx < area.x1; cx += 8) {
      const Rect cell = Rect{cx, cy, cx + 8, cy + 8}.intersect(area);
      unsigned sum[4] = {}, n = 0;
      for (int y = cell.y0; y < cell.y1; ++y)
        for (int x = cell.x0; x < cell.x1; ++x, ++n)
          for (int c = 0; c < 4; ++c) sum[c] += original.at(x, y)[c];
      for (int y = cell.y0; y < cell.y1; ++y)
        for (int x = cell.x0; x < cell.x1; ++x)
          for (int c = 0; c < 4; ++c) ASSERT_EQ(image.at(x, y)[c], (sum[c] + n / 2) / n) << x << "," << y;
    }
  // Nothing outside the area changes.
  for (const Rect outside : {Rect{0, 0, 40, 3}, Rect{0, 20, 40, 30}, Rect{0, 3, 5, 20}, Rect{27, 3, 40, 20}})
    EXPECT_TRUE(samePixels(image, original, outside));
}

TEST(Redact, NothingOfTheCoveredDetailSurvives) {
  // Two pictures that differ in every detail of the area but agree in its cell averages
  // come out the same: what is left cannot tell them apart, so it cannot give the detail
  // back.
  const Rect area{3, 4, 61, 45};
  for (const Way& way : ways) {
    for (int cell : {6, 12}) {
      SCOPED_TRACE(std::string(way.name) + " cell " + std::to_string(cell));
      RgbaImage a = noise(64, 48, 7);
      RgbaImage b = shuffledCells(a, area, cell, 8);
      ASSERT_FALSE(samePixels(a, b, area));
      way.apply(a, area, cell);
      way.apply(b, area, cell);
      EXPECT_TRUE(samePixels(a, b, area));
      // And no pixel is as it was: of noise, a few could match by chance, not many.
      const RgbaImage before = noise(64, 48, 7);
      int same = 0;
      for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x) same += std::memcmp(a.at(x, y), before.at(x, y), 4) == 0;
      EXPECT_LT(same, 3);
    }
  }
}

TEST(Redact, BlurReadsOnlyTheAreaAndIsSmooth) {
  const Rect area{10, 10, 90, 70};
  RgbaImage a = noise(100, 80, 3);
  RgbaImage b = noise(100, 80, 4);
  for (int y = area.y0; y < area.y1; ++y) std::memcpy(b.at(area.x0, y), a.at(area.x0, y), area.width() * 4u);
  const RgbaImage outsideBefore = b.clone();
  blurAway(a, area, 12);
  blurAway(b, area, 12);
  EXPECT_TRUE(samePixels(a, b, area)) << "what lies around the area plays no part";
  EXPECT_TRUE(samePixels(b, outsideBefore, {0, 0, 100, 10}));
  // Neighbours differ by little: a surface, not cells.
  int steepest = 0;
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0 + 1; x < area.x1; ++x)
      for (int c = 0; c < 3; ++c) steepest = std::max(steepest, std::abs(a.at(x, y)[c] - a.at(x - 1, y)[c]));
  EXPECT_LE(steepest, 12);
}

TEST(Redact, AreasOutsideTheImageOrEmptyChangeNothing) {
  for (const Way& way : ways) {
    RgbaImage image = noise(20, 20, 5);
    const RgbaImage original = image.clone();
    way.apply(image, {30, 30, 60, 60}, 8);
    way.apply(image, {5, 5, 5, 15}, 8);
    EXPECT_TRUE(samePixels(image, original, image.bounds())) << way.name;
    // Half outside: only the inside part is covered.
    way.apply(image, {10, 10, 40, 40}, 4);
    EXPECT_TRUE(samePixels(image, original, {0, 0, 20, 10})) << way.name;
    EXPECT_FALSE(samePixels(image, original, {10, 10, 20, 20})) << way.name;
  }
}

}  // namespace
}  // namespace scrollcap
