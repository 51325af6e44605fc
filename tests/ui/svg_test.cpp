/*
 * Feeds short SVG strings to parseSvgIcon and checks the strokes, widths and view box it returns,
 * or that it returns an error. A table puts one path at a time into the same svg wrapper, so rows
 * differ only in path data. The other tests cover arc geometry, how moves and line elements split
 * into strokes, and input that must fail.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/svg.h"

namespace scrollcap::ui {
namespace {

constexpr float eps = 1e-3f;

void expectNear(PointF a, PointF b, const char* label) {
  EXPECT_NEAR(a.x, b.x, eps) << label;
  EXPECT_NEAR(a.y, b.y, eps) << label;
}

TEST(SvgIcon, ReadsStrokeAttributesAndEveryPathCommand) {
  struct Case {
    const char* label;
    const char* d;
    // In a2 2 0 002 2 each arc flag is a single digit, so 002 reads as 0, 0, 2 and the arc runs
    // from (6,4) by (2,2) to (8,6).
    PointF first, last;
    // Straight commands add one point each; the curve and arc rows expect 13, the start plus 12
    // more.
    std::size_t points;
    // Closing sets this flag without repeating the start, so M1 1h5v5z keeps 3 points and ends at
    // (6,6).
    bool closed;
  };
  // clang-format off
  const Case cases[] = {
      {"absolute lines", "M1 2L3 4", {1, 2}, {3, 4}, 2, false},
      {"relative lines and implicit line after move", "m1 2 2 2l1-1", {1, 2}, {4, 3}, 3, false},
      {"horizontal and vertical, both forms", "M9 4H6v3h-1V20", {9, 4}, {5, 20}, 5, false},
      {"quadratic curve ends at its point", "M0 0Q5 10 10 0", {0, 0}, {10, 0}, 13, false},
      {"cubic curve ends at its point", "M0 0c0 5 10 5 10 0", {0, 0}, {10, 0}, 13, false},
      {"arc with flags run together", "M6 4a2 2 0 002 2", {6, 4}, {8, 6}, 13, false},
      {"close returns to the start", "M1 1h5v5z", {1, 1}, {6, 6}, 3, true},
      {"numbers with exponents and signs", "M1e1-2.5L.5+3", {10, -2.5f}, {0.5f, 3}, 2, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string svg =
        std::string(
            R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d=")") +
        c.d + R"("/></svg>)";
    auto icon = parseSvgIcon(svg);
    ASSERT_TRUE(icon) << c.label << ": " << icon.error().text();
    ASSERT_EQ(icon->strokes.size(), 1u) << c.label;
    const IconStroke& s = icon->strokes[0];
    expectNear(s.points.front(), c.first, c.label);
    expectNear(s.points.back(), c.last, c.label);
    EXPECT_EQ(s.points.size(), c.points) << c.label;
    EXPECT_EQ(s.closed, c.closed) << c.label;
    EXPECT_FLOAT_EQ(s.width, 1.8f) << c.label;
    EXPECT_TRUE(icon->roundCaps && icon->roundJoins && icon->currentColor && !icon->filled) << c.label;
    EXPECT_EQ(icon->viewBox, (SizeF{24, 24})) << c.label;
  }
}

TEST(SvgIcon, ArcsBendAroundTheirCentre) {
  // A rounded corner of radius 2 from (6,4) to (4,6): every point is 2 from (6,6).
  auto icon = parseSvgIcon(R"(<svg viewBox="0 0 24 24"><path d="M6 4a2 2 0 0 0-2 2"/></svg>)");
  ASSERT_TRUE(icon);
  // Both ends, (6,4) and (4,6), are 2 from either centre, so only the points between them tell one
  // sweep from the other.
  for (PointF p : icon->strokes[0].points) EXPECT_NEAR(std::hypot(p.x - 6, p.y - 6), 2, eps);
  // The other sweep bends the other way, around (4,4).
  icon = parseSvgIcon(R"(<svg viewBox="0 0 24 24"><path d="M6 4a2 2 0 0 1-2 2"/></svg>)");
  ASSERT_TRUE(icon);
  for (PointF p : icon->strokes[0].points) EXPECT_NEAR(std::hypot(p.x - 4, p.y - 4), 2, eps);
}

TEST(SvgIcon, LinesAndMoveStartNewStrokes) {
  auto icon = parseSvgIcon(R"(<svg viewBox="0 0 16 8"><!-- plus --><path d="M1 1H3M5 5V7"/>
      <line x1="9" y1="12" x2="15" y2="12" stroke-width="2"/></svg>)");
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->strokes.size(), 3u);
  EXPECT_EQ(icon->viewBox, (SizeF{16, 8}));
  expectNear(icon->strokes[1].points[0], {5, 5}, "second move");
  expectNear(icon->strokes[2].points[1], {15, 12}, "line end");
  EXPECT_FLOAT_EQ(icon->strokes[2].width, 2);
  // The path names no stroke-width and gets 1; the 2 on the line element must not spread to it.
  EXPECT_FLOAT_EQ(icon->strokes[0].width, 1);
}

TEST(SvgIcon, RejectsWhatItCannotDraw) {
  const char* bad[] = {
      "",
      "<g></g>",
      R"(<svg viewBox="0 0 0 24"></svg>)",
      R"(<svg><path d="L1 1"/></svg>)",
      R"(<svg><path d="M1"/></svg>)",
      R"(<svg><path d="M1 1 S2 2 3 3"/></svg>)",
      R"(<svg><path d="M1 1a2 2 0 2 0 3 3"/></svg>)",
      R"(<svg><circle cx="1"/></svg>)",
      R"(<svg><path/></svg>)",
      R"(<svg><path d="M1 1)",
      R"(<svg><line x1=1 /></svg>)",
  };
  for (const char* s : bad) EXPECT_FALSE(parseSvgIcon(s)) << s;
}

}  // namespace
}  // namespace scrollcap::ui
