#include "core/longshot/overlap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/pictures.h"

namespace scrollcap {
namespace {

// A deterministic page of text-like lines: dark glyph runs of varying length and density
// on white, with a coloured block now and then, `width` wide and `height` high.
RgbaImage documentPage(int width, int height, std::uint32_t seed = 7) {
  RgbaImage page(width, height);
  std::uint32_t state = seed;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = page.row(y);
    for (int x = 0; x < width; ++x) row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255, row[4 * x + 3] = 255;
  }
  for (int line = 0; line * 22 < height; ++line) {
    const int top = line * 22 + 4, glyphHeight = 12;
    int x = 10 + static_cast<int>(next() % 30);
    const int end = width - 10 - static_cast<int>(next() % (width / 3 + 1));
    while (x < end) {
      const int glyph = 3 + static_cast<int>(next() % 9);
      const std::uint8_t ink = static_cast<std::uint8_t>(20 + next() % 60);
      for (int y = top; y < top + glyphHeight && y < height; ++y)
        for (int gx = x; gx < x + glyph && gx < end; ++gx)
          if ((next() & 3) != 0) {
            std::uint8_t* p = page.at(gx, y);
            p[0] = p[1] = p[2] = ink;
          }
      x += glyph + 2 + static_cast<int>(next() % 6);
    }
  }
  return page;
}

// The viewport of `page` at scroll offset `top`, as a frame at (0, 0).
RgbaImage viewport(const RgbaImage& page, int top, int height) {
  RgbaImage frame(page.width(), height);
  for (int y = 0; y < height; ++y)
    std::memcpy(frame.row(y), page.row(top + y), static_cast<std::size_t>(page.width()) * 4);
  return frame;
}

using testing::flatPicture;

TEST(MatchFrame, SizesTable) {
  struct Case {
    int width, height;
    int matchWidth;
    double scale;
    int matchHeight;
  };
  // clang-format off
  const Case cases[] = {
      {1000, 800, 420, 0.42, 336},
      {1920, 1080, 420, 0.21875, 236},
      {300, 2000, 300, 1.0, 2000},
      {100, 50, 120, 1.2, 60},
      {50, 5, 120, 2.4, 12},
      {4000, 30, 420, 0.105, 10},  // never below 10 rows
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const matchFrame m = makeMatchFrame(flatPicture(c.width, c.height, 255));
    EXPECT_EQ(m.width, c.matchWidth);
    EXPECT_DOUBLE_EQ(m.scale, c.scale);
    EXPECT_EQ(m.height, c.matchHeight);
    EXPECT_EQ(m.originalHeight, c.height);
    EXPECT_EQ(m.gray.size(), static_cast<std::size_t>(c.matchWidth) * c.matchHeight);
    EXPECT_EQ(m.profile.size(), static_cast<std::size_t>(c.matchHeight));
  }
  // A sub-image keeps its own size, not its parent's.
  const RgbaImage parent = flatPicture(400, 300, 255);
  EXPECT_EQ(makeMatchFrame(parent.sub({50, 70, 150, 120})).height, 60);
}

TEST(MatchFrame, UniformGrayIsActiveFrom224Down) {
  struct Case {
    std::uint8_t gray;
    bool active;
  };
  for (const Case c : {Case{224, true}, Case{225, false}, Case{0, true}, Case{255, false}}) {
    SCOPED_TRACE(static_cast<int>(c.gray));
    const matchFrame m = makeMatchFrame(flatPicture(200, 150, c.gray));
    for (std::size_t i = 0; i < m.gray.size(); ++i) {
      ASSERT_EQ(m.edges[i], 0);
      ASSERT_EQ(m.activity[i], c.active ? 1 : 0);
    }
    const double expected = 42.0 * std::max(0, 246 - c.gray) / 100.0;
    EXPECT_NEAR(m.profile[0], expected, 1e-9);
  }
}

TEST(OverlapSelection, TieBreakAndTrustTable) {
  struct Case {
    const char* label;
    std::vector<overlapScore> scores;
    int expected;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing", {}, 0},
      {"near-best with enough confidence, largest wins",
       {{300, 5.0, 1}, {310, 6.5, 1}, {320, 6.7, 0.2}}, 310},
      {"order does not matter", {{320, 6.7, 0.2}, {310, 6.5, 1}, {300, 5.0, 1}}, 310},
      {"all blank", {{100, 3, 0}, {200, 1, 0.01}}, 0},
      {"bad score, little content: still trusted", {{140, 60, 0.05}}, 140},
      {"bad score with content: nothing", {{140, 60, 0.08}}, 0},
      {"tolerance at least 1.6", {{50, 1.0, 1}, {60, 2.6, 1}, {70, 2.61, 1}}, 60},
      {"tolerance a tenth of a large best", {{50, 30, 1}, {60, 33, 1}, {70, 33.1, 1}}, 60},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(selectLegacyOverlap(c.scores), c.expected);
  }
}

TEST(Overlap, EmptyRangesGiveZero) {
  struct Case {
    int previousHeight, nextHeight;
  };
  for (const Case c : {Case{600, 28}, Case{24, 600}, Case{10, 10}}) {
    SCOPED_TRACE(::testing::Message() << c.previousHeight << " / " << c.nextHeight);
    const RgbaImage page = documentPage(300, 700);
    EXPECT_EQ(findLegacyOverlap(makeMatchFrame(viewport(page, 0, c.previousHeight)),
                                makeMatchFrame(viewport(page, 0, c.nextHeight))),
              0);
  }
}

TEST(Overlap, BlankFramesShowNoContentToScan) {
  const matchFrame blank = makeMatchFrame(flatPicture(400, 600, 255));
  // No candidate of the scan has any confidence, so the scan trusts none of them...
  std::vector<overlapScore> scores;
  for (int rows : {24, 100, 300, 590}) {
    overlapScore s = scoreLegacyOverlap(blank, blank, rows);
    EXPECT_EQ(s.confidence, 0.0) << rows;
    s.overlap = rows;
    scores.push_back(s);
  }
  EXPECT_EQ(selectLegacyOverlap(scores), 0);
  // ...but identical frames pass the tiny-scroll test first, at its smallest shift.
  EXPECT_EQ(findLegacyOverlap(blank, blank), 599);
}

// Soft horizontal bands: content that survives reduction to a fraction of its size.
RgbaImage softPage(int width, int height) {
  RgbaImage page(width, height);
  for (int y = 0; y < height; ++y) {
    const int phase = y % 160;
    const std::uint8_t v = static_cast<std::uint8_t>(phase < 80 ? 60 + 2 * phase : 60 + 2 * (160 - phase));
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = page.at(x, y);
      p[0] = v, p[1] = static_cast<std::uint8_t>(v / 2 + x % 64), p[2] = 200, p[3] = 255;
    }
  }
  return page;
}

TEST(Overlap, TinyScrollIsFoundWithoutTheScan) {
  struct Case {
    int width;
    int shift;
    int expected;
  };
  // At 1000 wide (scale 0.42) shifts 9 and 10 both reduce to 4 rows: only 9 is tried.
  const Case cases[] = {{400, 10, 990}, {400, 3, 997}, {1000, 10, 991}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " wide, shift " << c.shift);
    const RgbaImage page = softPage(c.width, 1200);
    const matchFrame previous = makeMatchFrame(viewport(page, 0, 1000));
    const matchFrame next = makeMatchFrame(viewport(page, c.shift, 1000));
    EXPECT_EQ(tinyLegacyOverlap(previous, next), c.expected);
    EXPECT_EQ(findLegacyOverlap(previous, next), c.expected);
  }
  // Frames under 120 rows skip the tiny test.
  const RgbaImage page = documentPage(400, 200);
  EXPECT_EQ(tinyLegacyOverlap(makeMatchFrame(viewport(page, 0, 110)), makeMatchFrame(viewport(page, 5, 110))), 0);
}

TEST(Overlap, ScannedScrollsOfTextAreExact) {
  struct Case {
    int width, height, scroll;
  };
  // Scale 1 keeps every row, so the overlap is found to the pixel.
  const Case cases[] = {{400, 600, 200}, {400, 600, 450}, {300, 900, 333}, {420, 1000, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " scrolled " << c.scroll);
    const RgbaImage page = documentPage(c.width, c.height + c.scroll + 10, 11);
    const int found = findLegacyOverlap(makeMatchFrame(viewport(page, 0, c.height)),
                                        makeMatchFrame(viewport(page, c.scroll, c.height)));
    EXPECT_EQ(found, c.height - c.scroll);
  }
}

TEST(Overlap, ScoreOfTheTrueRegionIsNearZeroWithFullConfidence) {
  const RgbaImage page = documentPage(400, 900);
  const matchFrame previous = makeMatchFrame(viewport(page, 0, 600));
  const matchFrame next = makeMatchFrame(viewport(page, 300, 600));
  const overlapScore right = scoreLegacyOverlap(previous, next, 300);
  // Only the next frame's first row differs: it has no upper neighbour for its edges.
  EXPECT_LT(right.score, 0.5);
  EXPECT_DOUBLE_EQ(right.confidence, 1.0);
  const overlapScore wrong = scoreLegacyOverlap(previous, next, 250);
  EXPECT_GT(wrong.score, 5.0);
}

}  // namespace
}  // namespace scrollcap
