#include "core/longshot/frame_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "support/pictures.h"

namespace scrollcap {
namespace {

using testing::flatPicture;
using testing::grayPicture;
using testing::Noise;
using testing::pixelsOf;

// Gray noise, opaque.
RgbaImage noiseFrame(int width, int height, std::uint32_t seed) {
  Noise n{seed};
  return grayPicture({0, 0, width, height}, [&](int, int) { return n.next(); });
}

bool allEqual(const std::vector<std::uint8_t>& bytes, std::uint8_t value) {
  for (std::uint8_t b : bytes)
    if (b != value) return false;
  return true;
}

// ---- gray conversion ----

struct GrayCase {
  std::uint8_t r, g, b, a, expected;
};

TEST(FrameGray, WeightsOfTheChannels) {
  const GrayCase cases[] = {
      {255, 0, 0, 255, 76},    {0, 255, 0, 255, 150},     {0, 0, 255, 255, 29}, {255, 255, 255, 255, 255},
      {0, 0, 0, 255, 0},       {128, 128, 128, 255, 128}, {255, 0, 0, 0, 76},   {128, 128, 128, 0, 128},
      {255, 255, 255, 0, 255}, {0, 0, 0, 17, 0},
  };
  for (const GrayCase& c : cases) {
    RgbaImage px(1, 1);
    std::uint8_t* p = px.at(0, 0);
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    EXPECT_EQ(*grayArea(px, {0, 0, 1, 1}).at(0, 0), c.expected)
        << int(c.r) << "," << int(c.g) << "," << int(c.b) << " alpha " << int(c.a);
  }
}

TEST(FrameGray, AreaKeepsItsBoundsAndReadsFromTheRightPlace) {
  // A frame whose corner is not at the origin, and a rectangle inside it.
  const RgbaImage frame = grayPicture({100, 50, 140, 80}, [](int x, int y) { return std::uint8_t(x + 3 * y); });
  const Rect rect{110, 60, 117, 64};
  const GrayImage gray = grayArea(frame, rect);
  EXPECT_EQ(gray.bounds(), rect);
  EXPECT_EQ(gray.stride(), rect.width());
  for (int y = rect.y0; y < rect.y1; ++y)
    for (int x = rect.x0; x < rect.x1; ++x) EXPECT_EQ(*gray.at(x, y), std::uint8_t(x + 3 * y));
}

// ---- edges ----

TEST(FrameEdges, UniformImageIsZeroInsideAndItsValueOnTheRim) {
  for (auto [w, h] : {std::pair{5, 4}, std::pair{3, 3}, std::pair{2, 7}, std::pair{1, 1}, std::pair{9, 1}}) {
    std::vector<std::uint8_t> gray(std::size_t(w * h), 77), edges(std::size_t(w * h), 1);
    fillEdges(gray.data(), edges.data(), w, h, w);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const bool rim = r == 0 || c == 0 || r == h - 1 || c == w - 1;
        EXPECT_EQ(edges[std::size_t(r * w + c)], rim ? 77 : 0) << w << "x" << h << " at " << c << "," << r;
      }
  }
}

TEST(FrameEdges, BlackDotInWhiteLightsItsEightNeighbours) {
  const int w = 7, h = 6, dotX = 3, dotY = 2;
  std::vector<std::uint8_t> gray(std::size_t(w * h), 255), edges(std::size_t(w * h));
  gray[std::size_t(dotY * w + dotX)] = 0;
  fillEdges(gray.data(), edges.data(), w, h, w);
  for (int r = 1; r < h - 1; ++r)
    for (int c = 1; c < w - 1; ++c) {
      const bool neighbour = std::abs(r - dotY) <= 1 && std::abs(c - dotX) <= 1 && !(r == dotY && c == dotX);
      EXPECT_EQ(edges[std::size_t(r * w + c)], neighbour ? 255 : 0) << c << "," << r;
    }
}

TEST(FrameEdges, OnlyBrighterThanSurroundingsResponds) {
  // A white dot on black: the dot clamps at 255, its darker neighbours at 0.
  const int w = 5, h = 5;
  std::vector<std::uint8_t> gray(std::size_t(w * h), 0), edges(std::size_t(w * h));
  gray[12] = 255;
  fillEdges(gray.data(), edges.data(), w, h, w);
  EXPECT_EQ(edges[12], 255);
  EXPECT_EQ(edges[6], 0);
  EXPECT_EQ(edges[8], 0);
  // A faint dot: 8 × 20 − 8 × 10 = 80.
  std::fill(gray.begin(), gray.end(), 10);
  gray[12] = 20;
  fillEdges(gray.data(), edges.data(), w, h, w);
  EXPECT_EQ(edges[12], 80);
}

TEST(FrameEdges, StrideOfTheInputTightOutput) {
  // The same 4 × 3 picture with stride 4 and inside a 9-wide buffer must give the same edges.
  const std::uint8_t picture[3][4] = {{1, 2, 3, 4}, {5, 90, 7, 8}, {9, 10, 11, 12}};
  std::vector<std::uint8_t> tight, wide(27, 200);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      tight.push_back(picture[r][c]);
      wide[std::size_t(r * 9 + c)] = picture[r][c];
    }
  std::vector<std::uint8_t> a(12), b(12);
  fillEdges(tight.data(), a.data(), 4, 3, 4);
  fillEdges(wide.data(), b.data(), 4, 3, 9);
  EXPECT_EQ(a, b);
  // 8 × 90 − (1 + 2 + 3 + 5 + 7 + 9 + 10 + 11) = 672 → 255; 8 × 7 − (2+3+4+90+8+10+11+12) < 0 → 0.
  EXPECT_EQ(a[5], 255);
  EXPECT_EQ(a[6], 0);
}

TEST(FrameEdges, EdgeImageOfACropUsesItsStride) {
  const RgbaImage frame =
      grayPicture({0, 0, 20, 20}, [](int x, int y) { return std::uint8_t(x == 6 && y == 6 ? 255 : 0); });
  const GrayImage crop = grayArea(frame, {0, 0, 20, 20}).sub({5, 5, 8, 8});
  const std::vector<std::uint8_t> edges = edgeImage(crop);
  ASSERT_EQ(edges.size(), 9u);
  EXPECT_EQ(edges[4], 255);  // the lit pixel is the crop's centre
  EXPECT_EQ(edges[0], 0);
}

// ---- views ----

struct InsetCase {
  int width, height;
  Rect inset;  // relative to the frame's corner
  int viewWidth, viewHeight;
};

TEST(FrameViews, DedupeViewUsesTheInsetAndTheFrameSizedTarget) {
  const InsetCase cases[] = {
      {120, 120, {3, 4, 112, 115}, 120, 120},
      {1000, 800, {30, 32, 940, 768}, 320, 240},
      {130, 2000, {3, 80, 122, 1920}, 130, 240},
      {1920, 1080, {57, 43, 1804, 1036}, 320, 240},
  };
  for (const InsetCase& c : cases) {
    for (Point corner : {Point{0, 0}, Point{-300, 45}}) {
      const Rect bounds = Rect::fromSize(corner.x, corner.y, c.width, c.height);
      const Rect inset{corner.x + c.inset.x0, corner.y + c.inset.y0, corner.x + c.inset.x1, corner.y + c.inset.y1};
      // Black everywhere but the inset: one black pixel in the view means a wrong rectangle.
      const RgbaImage frame = grayPicture(bounds, [&](int x, int y) { return inset.contains({x, y}) ? 200 : 0; });
      const comparisonView view = dedupeView(frame);
      ASSERT_EQ(view.gray.size(), std::size_t(c.viewWidth * c.viewHeight)) << c.width << "x" << c.height;
      ASSERT_EQ(view.edges.size(), view.gray.size());
      EXPECT_TRUE(allEqual(view.gray, 200)) << c.width << "x" << c.height;
    }
  }
}

TEST(FrameViews, SmallFramesUseTheWholeFrame) {
  // Insets under 80 pixels on a side: 60 wide (55-pixel inset), 300 × 70 (low inset).
  for (auto [w, h] : {std::pair{60, 200}, std::pair{300, 70}, std::pair{50, 50}}) {
    const RgbaImage frame = noiseFrame(w, h, 11);
    const comparisonView view = dedupeView(frame);
    // The target size equals the frame size here, so the view is the frame's gray, unresampled.
    EXPECT_EQ(view.gray, pixelsOf(grayArea(frame, frame.bounds()))) << w << "x" << h;
    EXPECT_EQ(view.edges, edgeImage(grayArea(frame, frame.bounds())));
  }
}

TEST(FrameViews, WideBand) {
  struct BandCase {
    int width, left, right;
  };
  const BandCase cases[] = {
      {1000, 40, 960}, {100, 4, 96}, {87, 3, 83}, {86, 0, 86}, {80, 0, 80}, {1, 0, 1},
  };
  for (const BandCase& c : cases) {
    const RgbaImage frame = grayPicture({10, 20, 10 + c.width, 25}, [](int x, int) { return std::uint8_t(x); });
    const GrayImage band = wideGray(frame);
    EXPECT_EQ(band.bounds(), (Rect{10 + c.left, 20, 10 + c.right, 25})) << c.width;
    EXPECT_EQ(*band.at(10 + c.left, 20), std::uint8_t(10 + c.left));
  }
}

TEST(FrameViews, MakeComparisonViewSizes) {
  const GrayImage gray = grayArea(noiseFrame(50, 40, 3), {0, 0, 50, 40});
  for (auto [w, h] : {std::pair{50, 40}, std::pair{10, 7}, std::pair{80, 90}, std::pair{1, 1}}) {
    const comparisonView view = makeComparisonView(gray, w, h);
    EXPECT_EQ(view.gray.size(), std::size_t(w * h));
    EXPECT_EQ(view.edges.size(), std::size_t(w * h));
  }
}

// ---- distances and the repeat test ----

TEST(FrameDistance, IdenticalFramesAreZeroApart) {
  const RgbaImage frame = noiseFrame(700, 500, 5);
  const viewDistance d = comparisonDistance(dedupeView(frame), dedupeView(frame.clone()));
  EXPECT_EQ(d.gray, 0.0);
  EXPECT_EQ(d.edges, 0.0);
}

TEST(FrameDistance, FlatFramesDifferByTheirLevelAndTheRim) {
  // Views 320 × 240; edges differ only on the 1116 rim pixels, by 10 each.
  const viewDistance d =
      comparisonDistance(dedupeView(flatPicture(1000, 800, 100)), dedupeView(flatPicture(1000, 800, 110)));
  EXPECT_EQ(d.gray, 10.0);
  EXPECT_DOUBLE_EQ(d.edges, 11160.0 / 76800.0);
}

TEST(FrameDistance, ShiftedContentIsFartherThanNothingAndCloserThanNew) {
  // A smooth page: a few pixels of scroll change the view a little, a new page a lot.
  auto page = [](int shift, int seed) {
    return grayPicture({0, 0, 600, 500}, [=](int x, int y) {
      const int v = int(128 + 60 * std::sin((x + seed) * 0.05) + 60 * std::cos((y + shift + seed) * 0.031));
      return std::uint8_t(std::clamp(v, 0, 255));
    });
  };
  const comparisonView base = dedupeView(page(0, 0));
  const viewDistance shifted = comparisonDistance(base, dedupeView(page(6, 0)));
  const viewDistance other = comparisonDistance(base, dedupeView(page(0, 400)));
  EXPECT_GT(shifted.gray, 0.0);
  EXPECT_LT(shifted.gray, other.gray);
}

// Views of ten bytes whose distance to `base()` is exactly gray / 10 and edges / 10.
comparisonView base() { return {std::vector<std::uint8_t>(10, 100), std::vector<std::uint8_t>(10, 50)}; }
comparisonView apart(int grayTotal, int edgeTotal) {
  comparisonView v = base();
  v.gray[0] = std::uint8_t(100 + grayTotal);
  v.edges[3] = std::uint8_t(50 + edgeTotal);
  return v;
}
comparisonView far() { return {std::vector<std::uint8_t>(10, 255), std::vector<std::uint8_t>(10, 255)}; }

struct RepeatCase {
  const char* name;
  std::vector<comparisonView> history;  // oldest first
  bool expected;
};

TEST(FrameRepeat, Thresholds) {
  const RepeatCase cases[] = {
      {"empty history", {}, false},
      {"identical newest", {base()}, true},
      {"newest g 0.9", {apart(9, 90)}, true},
      {"newest g 1.0 e 3.7", {apart(10, 37)}, true},
      {"newest g 1.0 e 3.8", {apart(10, 38)}, false},
      {"newest g 2.7 e 3.7", {apart(27, 37)}, true},
      {"newest g 2.8 e 0", {apart(28, 0)}, false},
      {"second g 0.9 e 2.4", {apart(9, 24), far()}, true},
      {"second g 0.9 e 2.5", {apart(9, 25), far()}, false},
      {"second g 0.6 e 9", {apart(6, 90), far()}, true},
      {"second g 0.7 e 0", {apart(7, 0), far()}, true},
      {"second g 1.8 e 0", {apart(18, 0), far()}, false},
      {"fourth newest identical", {base(), far(), far(), far()}, true},
      {"fifth newest identical", {base(), far(), far(), far(), far()}, false},
      {"nothing close", {far(), far(), far()}, false},
  };
  for (const RepeatCase& c : cases) EXPECT_EQ(repeatedCapture(c.history, base()), c.expected) << c.name;
}

TEST(FrameRepeat, RealFrames) {
  const RgbaImage a = noiseFrame(800, 600, 1), b = noiseFrame(800, 600, 2);
  const std::vector<comparisonView> history{dedupeView(a)};
  EXPECT_TRUE(repeatedCapture(history, dedupeView(a.clone())));
  EXPECT_FALSE(repeatedCapture(history, dedupeView(b)));
}

// ---- small helpers ----

TEST(FrameNumbers, TinyShiftLimit) {
  const std::pair<int, int> cases[] = {{0, 28},     {120, 28},   {362, 28},   {363, 29}, {1000, 80},
                                       {1499, 119}, {1500, 120}, {5000, 120}, {-50, 28}};
  for (auto [height, limit] : cases) EXPECT_EQ(tinyShiftLimit(height), limit) << height;
}

TEST(FrameNumbers, RoundPixelHalvesToEven) {
  const std::pair<double, int> cases[] = {
      {0.0, 0},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999, 2},
      {2.5001, 3},
      {-2.6, -3},
      {7.2, 7},
      {1e12, std::numeric_limits<int>::max()},
      {-1e12, std::numeric_limits<int>::min()},
      {2147483646.5, 2147483646},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(roundPixel(value), expected) << value;
  EXPECT_EQ(roundPixel(std::nan("")), 0);
}

TEST(FrameNumbers, AbsInt) {
  constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
  const std::pair<int, int> cases[] = {{0, 0}, {5, 5}, {-5, 5}, {most, most}, {least + 1, most}, {least, most}};
  for (auto [value, expected] : cases) EXPECT_EQ(absInt(value), expected) << value;
}

TEST(FrameNumbers, EdgeActivityCountsInkBelowTheBlankLevel) {
  const std::pair<std::uint8_t, double> flat[] = {{255, 0.0}, {246, 0.0}, {245, 1.0}, {0, 246.0}, {200, 46.0}};
  for (auto [value, ink] : flat)
    EXPECT_EQ(edgeActivity(grayArea(flatPicture(7, 3, value), {0, 0, 7, 3})), ink) << int(value);
  // Half the rows at 236, half white: 10 / 2.
  const RgbaImage half = grayPicture({0, 0, 8, 4}, [](int, int y) { return std::uint8_t(y < 2 ? 236 : 255); });
  EXPECT_EQ(edgeActivity(grayArea(half, half.bounds())), 5.0);
  EXPECT_EQ(edgeActivity(GrayImage{}), 0.0);
}

// ---- vertical row scaling ----

TEST(FrameRowScaling, HalvingFourBuffers) {
  // Height 4 → 2: rows weigh 0.75, 0.75, 0.25 (and mirrored), in 16.16 after normalising.
  const std::vector<std::uint8_t> ramp{0, 70, 140, 210}, flat(4, 200), white(4, 255), steps{10, 10, 30, 30};
  std::array<comparisonView, 4> dest;
  for (comparisonView& v : dest) v.gray.assign(2, 1);
  scaleGrayRows({ramp, flat, white, steps}, std::span<comparisonView, 4>(dest), 1, 4, 2);
  EXPECT_EQ(dest[0].gray, (std::vector<std::uint8_t>{50, 160}));
  EXPECT_EQ(dest[1].gray, (std::vector<std::uint8_t>{200, 200}));
  EXPECT_EQ(dest[2].gray, (std::vector<std::uint8_t>{255, 255}));
  // (10·0.75 + 10·0.75 + 30·0.25) / 1.75 = 12.86; mirrored 27.14.
  EXPECT_EQ(dest[3].gray, (std::vector<std::uint8_t>{13, 27}));
}

TEST(FrameRowScaling, ColumnsStayApartAndEqualHeightCopies) {
  // Two columns, 6 rows → 3: each column only sees itself.
  const std::vector<std::uint8_t> twoColumns{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  std::array<comparisonView, 4> dest;
  for (comparisonView& v : dest) v.gray.assign(6, 1);
  scaleGrayRows({twoColumns, twoColumns, twoColumns, twoColumns}, std::span<comparisonView, 4>(dest), 2, 6, 3);
  EXPECT_EQ(dest[2].gray, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255}));

  // Equal heights copy as many bytes as the shorter buffer holds.
  const std::vector<std::uint8_t> src{1, 2, 3, 4, 5, 6};
  for (comparisonView& v : dest) v.gray.assign(8, 9);
  dest[1].gray.assign(4, 9);
  scaleGrayRows({src, src, src, src}, std::span<comparisonView, 4>(dest), 2, 3, 3);
  EXPECT_EQ(dest[0].gray, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 9, 9}));
  EXPECT_EQ(dest[1].gray, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// ---- the tiny-scroll test ----

// A tall page of noise rows above `inkRows` and white below, so that frames cut from it at
// different offsets are exact scrolls of each other. Frames are crops: they keep the
// page's coordinates and stride.
struct Page {
  RgbaImage image;
  Page(int width, int height, int inkRows, std::uint32_t seed) {
    Noise n{seed};
    image = grayPicture({0, 0, width, height}, [&](int, int y) { return y < inkRows ? n.next() : std::uint8_t(255); });
  }
  RgbaImage frame(int top, int height) const { return image.sub({0, top, image.width(), top + height}); }
};

struct TinyCase {
  const char* name;
  int width, frameHeight, inkRows;
  int previousTop, currentTop;
  bool expected;
};

TEST(FrameTinyScroll, Cases) {
  const TinyCase cases[] = {
      // Below 8 pixels (or 1.5 % of the height) a scroll counts as no movement.
      {"3 down", 400, 400, 2000, 0, 3, true},
      {"3 up", 400, 400, 2000, 3, 0, true},
      {"8 down", 400, 400, 2000, 0, 8, true},
      // Larger scrolls count only when what came into view has ink.
      {"20 down onto ink", 400, 400, 2000, 0, 20, false},
      {"20 down onto blank", 400, 400, 400, 0, 20, true},
      {"20 up onto ink", 400, 400, 2000, 20, 0, false},
      // Height 1000: max(8, 15) = 15 is still no movement, 16 goes to the blank test.
      {"1000 high, 15 down", 120, 1000, 5000, 0, 15, true},
      {"1000 high, 16 down onto ink", 120, 1000, 5000, 0, 16, false},
      {"1000 high, 16 down onto blank", 120, 1000, 1000, 0, 16, true},
      // Beyond the shift limit (28 for this height) nothing matches: a new frame.
      {"40 down", 400, 300, 2000, 0, 40, false},
  };
  for (const TinyCase& c : cases) {
    const Page page(c.width, 2200 + c.frameHeight, c.inkRows, 99);
    EXPECT_EQ(
        tinyUninformativeScroll(page.frame(c.previousTop, c.frameHeight), page.frame(c.currentTop, c.frameHeight)),
        c.expected)
        << c.name;
  }
}

TEST(FrameTinyScroll, UpOntoBlankRows) {
  // White above the ink: scrolling up by 20 reveals 20 white rows at the top.
  Noise n{5};
  const RgbaImage page =
      grayPicture({0, 0, 400, 500}, [&](int, int y) { return y < 50 ? std::uint8_t(255) : n.next(); });
  EXPECT_TRUE(tinyUninformativeScroll(page.sub({0, 50, 400, 450}), page.sub({0, 30, 400, 430})));
}

TEST(FrameTinyScroll, NewFramesAndShortFrames) {
  EXPECT_FALSE(tinyUninformativeScroll(noiseFrame(400, 400, 1), noiseFrame(400, 400, 2)));
  // Under 120 rows the test does not apply, even to a 3-pixel scroll.
  const Page page(400, 400, 400, 7);
  EXPECT_FALSE(tinyUninformativeScroll(page.frame(0, 119), page.frame(3, 119)));
  EXPECT_TRUE(tinyUninformativeScroll(page.frame(0, 120), page.frame(3, 120)));
  // A blank screen that stays blank shows nothing new.
  EXPECT_TRUE(tinyUninformativeScroll(flatPicture(300, 200, 255), flatPicture(300, 200, 255)));
  // Frames of different sizes are never a small scroll of each other.
  EXPECT_FALSE(tinyUninformativeScroll(flatPicture(300, 200, 255), flatPicture(300, 201, 255)));
}

// ---- robustness: odd sizes and contents must never crash or misbehave ----

TEST(FrameRobustness, OddFramesThroughEveryEntryPoint) {
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 300}, {300, 1}, {2, 2},    {1, 120},
                                       {120, 1}, {3, 500}, {700, 3}, {81, 130}, {0, 0}};
  for (auto [w, h] : sizes) {
    const RgbaImage frames[] = {flatPicture(w, h, 0), flatPicture(w, h, 255), noiseFrame(w, h, 42)};
    for (const RgbaImage& frame : frames) {
      const comparisonView view = dedupeView(frame);
      EXPECT_EQ(view.gray.size(), std::size_t(std::min(w, 320) * std::min(h, 240))) << w << "x" << h;
      EXPECT_EQ(view.edges.size(), view.gray.size());
      const std::vector<comparisonView> history{view};
      EXPECT_TRUE(repeatedCapture(history, view));
      const GrayImage band = wideGray(frame);
      EXPECT_EQ(band.height(), frame.height());
      (void)edgeActivity(band);
      (void)edgeImage(band);
      (void)tinyUninformativeScroll(frame, frame);
      (void)tinyUninformativeScroll(frame, noiseFrame(w, h, 43));
      for (auto [rw, rh] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{640, 2}})
        EXPECT_EQ(resizeGray(band, rw, rh).width(), rw);
    }
  }
}

}  // namespace
}  // namespace scrollcap
