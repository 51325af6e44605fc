/*
 * Checks the overlay's painting on small in-memory surfaces, and the placing of the hint bubble
 * and countdown card as plain arithmetic. The painting tests hand a surface's view to the paint
 * functions, then turn one colour at a time into rows of text to compare with a drawn picture. The
 * layout tests paint nothing: they pass rectangles and a DPI and compare the boxes that come back.
 * The last test samples a painted surface, so its results depend on what was painted before each
 * sampling.
 */
#include "core/selection/overlay_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace scrollcap {
namespace {

// Owns the pixels that view points into. words has to stay declared before view, because members
// are initialised in that order and view takes words.data(). A copied surface would still have its
// view on the original's pixels.
struct surface {
  std::vector<std::uint32_t> words;
  pixelWords view;
  // The starting fill is a colour no test expects, so a pixel the painter skipped shows up as
  // wrong.
  surface(int w, int h) : words(static_cast<std::size_t>(w) * h, 0xDEADBEEF), view{words.data(), w, h} {}
};

// Each row as a string: '#' where the colour is `colour`, '.' elsewhere.
std::vector<std::string> picture(const surface& s, std::uint32_t colour) {
  // Unpainted pixels and those of another colour both come out as '.', so a test that cares about
  // the rest has to check it separately.
  std::vector<std::string> rows;
  for (int y = 0; y < s.view.height; ++y) {
    std::string row;
    for (int x = 0; x < s.view.width; ++x) row += s.view.at(x, y) == colour ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(OverlayPixels, RoundedRowsAreCutInHardEdged) {
  surface s(12, 8);
  // Right and bottom are exclusive: the rectangle covers columns 1 to 10 and rows 1 to 6, and the
  // one-pixel border around it has to stay untouched.
  fillRounded(s.view, {1, 1, 11, 7}, 3, 0xFF102822);
  // Radius 3 in a 10 × 6 rectangle: the edge rows are cut in by 3, the rest by 1.
  const std::vector<std::string> want = {
      "............", "....####....", "..########..", "..########..",
      "..########..", "..########..", "....####....", "............",
  };
  EXPECT_EQ(picture(s, 0xFF102822), want);

  struct Case {
    const char* label;
    Rect r;
    // y counts from the rectangle's top, and inset is the number of pixels cut from a row's side.
    // The values fit radius - floor(sqrt(radius² - (radius - y)²)): for radius 17 and row 1,
    // sqrt(289 - 256) is 5.7, so 17 - 5 = 12. The radius is first limited to half the shorter side
    // and to no less than 0.
    int radius, y, inset;
  };
  // clang-format off
  const Case cases[] = {
      {"radius 3, top row", {0, 0, 20, 20}, 3, 0, 3},
      {"radius 3, second row", {0, 0, 20, 20}, 3, 1, 1},
      {"radius 3, third row", {0, 0, 20, 20}, 3, 2, 1},
      {"radius 3, past the corner", {0, 0, 20, 20}, 3, 3, 0},
      {"radius 3, bottom row", {0, 0, 20, 20}, 3, 19, 3},
      {"radius 17, top row", {0, 0, 440, 222}, 17, 0, 17},
      {"radius 17, row 1", {0, 0, 440, 222}, 17, 1, 12},
      {"radius 17, row 8", {0, 0, 440, 222}, 17, 8, 3},
      {"radius 17, row 17", {0, 0, 440, 222}, 17, 17, 0},
      {"radius cut to half the height", {0, 0, 100, 6}, 17, 0, 3},
      {"radius cut to half the width", {0, 0, 4, 100}, 17, 0, 2},
      {"negative radius", {0, 0, 10, 10}, -4, 0, 0},
      {"zero radius", {0, 0, 10, 10}, 0, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(roundedInset(c.r, c.radius, c.r.y0 + c.y), c.inset) << c.label;
}

// The green band is 2 pixels thick and lies within the marked rectangle. A width of 5 therefore
// leaves an inside of 1, and a width of 4 leaves none. The counting case touches three sides of
// the surface, so its band has to stop exactly at the edges.
TEST(OverlayPixels, FrameDimsEverythingAndOutlinesTheHighlight) {
  struct Case {
    const char* label;
    Rect marked;
    bool counting;
    std::vector<std::string> green;  // the frame colour
    std::uint32_t inside;            // the colour of '#' in `inner`
    std::vector<std::string> inner;
    // The colour expected outside the marked rectangle. The same row of overlayColour::dim is
    // passed in each case, yet the counting case expects countdownDim.
    std::uint32_t dim;
  };
  // clang-format off
  const Case cases[] = {
      {"5 wide: an inside of 1",
       {1, 1, 6, 7},
       false,
       {".........", ".#####...", ".#####...", ".##.##...", ".##.##...", ".#####...", ".#####...", "........."},
       overlayColour::clearInside,
       {".........", ".........", ".........", "...#.....", "...#.....", ".........", ".........", "........."},
       overlayColour::dim},
      {"4 wide: solid green",
       {1, 1, 5, 7},
       false,
       {".........", ".####....", ".####....", ".####....", ".####....", ".####....", ".####....", "........."},
       overlayColour::clearInside,
       {".........", ".........", ".........", ".........", ".........", ".........", ".........", "........."},
       overlayColour::dim},
      {"counting down: darker, with a dark inside",
       {2, 0, 9, 8},
       true,
       {"..#######", "..#######", "..##...##", "..##...##", "..##...##", "..##...##", "..#######", "..#######"},
       overlayColour::countdownInside,
       {".........", ".........", "....###..", "....###..", "....###..", "....###..", ".........", "........."},
       overlayColour::countdownDim},
      {"nothing marked", {}, false, std::vector<std::string>(8, "........."), overlayColour::clearInside,
       std::vector<std::string>(8, "........."), overlayColour::dim},
  };
  // clang-format on
  const std::vector<std::uint32_t> dimRow(9, overlayColour::dim);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    surface s(9, 8);
    paintFrame(s.view, dimRow, c.marked, c.counting);
    EXPECT_EQ(picture(s, overlayColour::frame), c.green);
    // Where inner has no '#', this also proves that the inside colour was not painted anywhere.
    EXPECT_EQ(picture(s, c.inside), c.inner);
    // Everything else is the dim.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x)
        if (c.green[y][x] == '.' && c.inner[y][x] == '.') {
          ASSERT_EQ(s.view.at(x, y), c.dim) << x << "," << y;
        }
  }
}

TEST(OverlayPixels, HintBubbleAtEachDpi) {
  struct Metrics {
    unsigned dpi;
    hintMetrics m;
  };
  // Sizes grow with DPI and round down: at 120 the top is 22 × 1.25 = 27.5, giving 27. Below 96
  // they stay at the 96 DPI values, as 72 shows.
  for (const Metrics& c : {Metrics{96, {16, 12, 22}}, Metrics{144, {24, 18, 33}}, Metrics{192, {32, 24, 44}},
                           Metrics{120, {20, 15, 27}}, Metrics{72, {16, 12, 22}}}) {
    const hintMetrics m = hintMetricsAt(c.dpi);
    EXPECT_EQ(m.fontHeight, c.m.fontHeight) << c.dpi;
    EXPECT_EQ(m.margin, c.m.margin) << c.dpi;
    EXPECT_EQ(m.top, c.m.top) << c.dpi;
  }

  const hintMetrics m96 = hintMetricsAt(96);
  // With margin 12, a 400-wide line gives a bubble of 424, centred at (1280 - 424) / 2 = 428. The
  // line counts as at least 20 high, plus 12 of padding, so 19 gives 32 and 30 gives 42. The text
  // starts 12 right of and 6 below the bubble's corner.
  struct Case {
    const char* label;
    // The bubble is centred in work but returned relative to screen's corner. For the left
    // monitor, a 324-wide bubble starts at -674, which is 350 from a screen starting at -1024.
    Rect work, screen;
    Point extent;
    Rect bubble;
    Point text;
  };
  // clang-format off
  const Case cases[] = {
      {"centred near the top of the work area", {0, 0, 1280, 760}, {0, 0, 1280, 800}, {400, 19},
       {428, 22, 852, 22 + 20 + 12}, {440, 28}},
      {"a tall line sets the height", {0, 0, 1280, 760}, {0, 0, 1280, 800}, {400, 30},
       {428, 22, 852, 22 + 30 + 12}, {440, 28}},
      {"a monitor left of the primary", {-1024, 0, 0, 738}, {-1024, 0, 1280, 800}, {300, 19},
       {350, 22, 674, 54}, {362, 28}},
      {"a line wider than the work area fills it less the margins", {0, 0, 500, 400}, {0, 0, 500, 400}, {900, 19},
       {12, 22, 488, 54}, {24, 28}},
      {"a work area of twice the margin has no bubble", {0, 0, 24, 400}, {0, 0, 500, 400}, {100, 19}, {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const hintBubble b = hintBubbleFor(m96, c.work, c.screen, c.extent);
    EXPECT_EQ(b.bubble, c.bubble);
    // Without a bubble there is no text to place, so its position is left unchecked.
    if (!c.bubble.empty()) {
      EXPECT_EQ(b.text, c.text);
    }
  }
}

// The card is 440 × 222 at 96 DPI, scaled and then limited to the work area. Its corner is the
// centre less half the size, with the half rounded down: at 144 DPI, 520 - 333 / 2 = 520 - 166 =
// 354. Halving the leftover space instead would give 353.
TEST(OverlayPixels, CountdownCardAtEachDpi) {
  struct Case {
    const char* label;
    Rect area;
    unsigned dpi;
    Rect card;
    int radius, numberHeight, hintTop;
  };
  // clang-format off
  const Case cases[] = {
      {"96 dpi", {0, 0, 1280, 760}, 96, {420, 269, 860, 491}, 17, 78, 269 + 146},
      {"144 dpi", {0, 0, 1920, 1040}, 144, {630, 354, 1290, 687}, 25, 117, 354 + 219},
      {"192 dpi", {0, 0, 2560, 1400}, 192, {840, 478, 1720, 922}, 34, 156, 478 + 292},
      {"unknown dpi counts as 96", {0, 0, 1280, 760}, 0, {420, 269, 860, 491}, 17, 78, 269 + 146},
      {"a small work area gives a card of its size", {100, 50, 400, 250}, 96, {100, 50, 400, 250}, 17, 78, 196},
      {"the second monitor's area", {1280, 0, 2304, 768}, 96, {1572, 273, 2012, 495}, 17, 78, 273 + 146},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const cardLayout l = cardLayoutFor(c.area, c.dpi);
    EXPECT_EQ(l.card, c.card);
    EXPECT_EQ(l.radius, c.radius);
    EXPECT_EQ(l.rows[1].fontHeight, c.numberHeight);
    EXPECT_EQ(l.rows[2].box.y0, c.hintTop);
    // Multiplying before dividing keeps the fraction: 144 DPI gives 18, while 144 / 96 first would
    // give 12. A DPI of 0 counts as 96, as in the layout.
    const int side = 12 * (c.dpi ? c.dpi : 96) / 96;
    for (const cardRow& row : l.rows) {
      EXPECT_EQ(row.box.x0, c.card.x0 + side);
      EXPECT_EQ(row.box.x1, c.card.x1 - side);
      // Row boxes run down to the card's bottom rather than to the next row, so they overlap and
      // it is their tops that set the rows apart.
      EXPECT_EQ(row.box.y1, c.card.y1);
    }
  }
  const cardLayout l = cardLayoutFor({0, 0, 1280, 760}, 96);
  EXPECT_EQ(l.rows[0].weight, 600);
  EXPECT_EQ(l.rows[0].colour, 0xCEF6E5u);
  EXPECT_EQ(l.rows[3].fontHeight, 13);
  EXPECT_EQ(l.rows[3].colour, 0xB9CFC6u);
}

// What the selector watches to know that the overlay has left the picture: opaque points of
// the pick, as painted, also where the hint bubble lies over the frame's corner (at 144 DPI
// the bubble reaches lower and wider than at 96).
TEST(OverlayPixels, OffScreenSamplesAreTheOpaquePointsOfThePick) {
  surface s(40, 30);
  // The dim has an alpha of 0x36, so it is see-through and cannot serve as a sample.
  const std::vector<std::uint32_t> dimRow(40, 0x36030509);
  const Rect marked{4, 6, 24, 26};
  paintFrame(s.view, dimRow, marked, false);
  // Sampling reads the colours from the surface, so it has to follow the painting and be repeated
  // after each change.
  std::vector<screenSample> samples = opaqueSamples(s.view, marked);
  ASSERT_EQ(samples.size(), 8u);  // corners and edge middles; the clear inside is not watched
  for (const screenSample& p : samples) {
    EXPECT_EQ(p.rgb, 0x059669u);
    // Right and bottom are exclusive, so the outermost pixels of the pick are at x 23 and y 25.
    EXPECT_TRUE(p.at.x == 4 || p.at.x == 23 || p.at.y == 6 || p.at.y == 25);
  }

  // The bubble over the top edge: those points show the bubble's colour.
  fill(s.view, {0, 0, 40, 8}, 0xFF17362F);
  samples = opaqueSamples(s.view, marked);
  ASSERT_EQ(samples.size(), 8u);
  // The fill covers rows 0 to 7 and so the pick's top row, 6: two corners and the middle between
  // them. The other five points lie lower and keep the frame's colour.
  EXPECT_EQ(std::count_if(samples.begin(), samples.end(), [](auto& p) { return p.rgb == 0x17362Fu; }), 3);

  // A pick wholly under a see-through area has nothing to watch; one outside the surface
  // neither.
  fill(s.view, {0, 0, 40, 30}, 0x01000000);
  EXPECT_TRUE(opaqueSamples(s.view, marked).empty());
  EXPECT_TRUE(opaqueSamples(s.view, {50, 50, 60, 60}).empty());
  // A one-pixel pick is one point.
  fill(s.view, {0, 0, 40, 30}, 0xFF059669);
  // On a single pixel the corners and edge middles coincide, and repeats are dropped.
  EXPECT_EQ(opaqueSamples(s.view, {5, 5, 6, 6}).size(), 1u);
}

}  // namespace
}  // namespace scrollcap
