#include "core/longshot/stitch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "scroll_fixture.h"
#include "core/longshot/seam.h"

namespace scrollcap {
namespace {

using namespace scrollcap::testing;

constexpr int pageWidth = 400;  // under 420: the overlap search works at full resolution

TEST(Stitch, SeamDepthTable) {
  struct Case {
    int overlap, previousRows, depth;
  };
  const Case cases[] = {{15, 500, 0}, {16, 500, 8}, {200, 500, 64}, {100, 30, 29},
                        {16, 1, 0},   {0, 0, 0},    {129, 500, 64}};
  for (const Case& c : cases)
    EXPECT_EQ(innerSeamDepth(c.overlap, c.previousRows), c.depth) << c.overlap << " " << c.previousRows;
}

TEST(Stitch, NoFrameIsAnErrorAndOneFrameComesBackItself) {
  auto none = stitchFrames({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "没有截取到有效画面");
  RgbaImage page(pageWidth, 300);
  drawText(page, 0, 300, 1);
  const std::vector<RgbaImage> one{page};
  auto result = stitchFrames(one);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->row(0), page.row(0));  // the very same pixels
}

TEST(Stitch, ScrolledWindowWithToolbarAndStatusBarGivesTheWholeDocument) {
  RgbaImage header(pageWidth, 60), footer(pageWidth, 30), page(pageWidth, 2000);
  drawText(header, 0, 60, 900);
  fillRows(header, 58, 60, 90);  // the toolbar's lower border
  drawText(footer, 0, 30, 901);
  drawText(page, 0, 2000, 3);
  struct Case {
    const char* label;
    std::vector<int> offsets;
  };
  // clang-format off
  const Case cases[] = {
      {"steady scroll", {0, 300, 600, 900}},
      {"uneven steps", {0, 121, 400, 455, 890, 1200}},
      {"last frame at the end repeated", {0, 350, 700, 700}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int bodyRows = 510;
    auto result = stitchFrames(windowFrames(header, page, footer, bodyRows, c.offsets));
    ASSERT_TRUE(result);
    const RgbaImage truth = stack({header, rows(page, 0, c.offsets.back() + bodyRows), footer});
    EXPECT_EQ(result->height(), truth.height());
    EXPECT_TRUE(samePixels(*result, truth));
  }
}

TEST(Stitch, MixedContentWithTinyAndLargeStepsGivesTheWholeDocument) {
  RgbaImage border(pageWidth, 2), toolbar(pageWidth, 30), footer(pageWidth, 24);
  fillRows(border, 0, 2, 50);  // a thin dark line above the content
  drawText(toolbar, 0, 30, 43);
  drawText(footer, 0, 24, 44);
  const RgbaImage page = richPage(pageWidth, 3000, 17);
  struct Case {
    const char* label;
    const RgbaImage& header;
    std::vector<int> offsets;
    int expectedTop;
  };
  // clang-format off
  const Case cases[] = {
      {"3-pixel steps, then large ones", border, {0, 3, 6, 300, 700, 1150}, 2},
      // Dense text right below the line in some frame: the line is not taken as a
      // header, so it starts every body, and the large overlaps still line up.
      {"through the photo block and the table", border, {0, 210, 420, 630, 840, 1050, 1260}, 0},
      {"steps of almost a whole viewport", toolbar, {0, 450, 900, 1350}, 30},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int bodyRows = 500;
    stitchReport report;
    auto result = stitchFrames(windowFrames(c.header, page, footer, bodyRows, c.offsets), &report);
    ASSERT_TRUE(result);
    EXPECT_EQ(report.top, c.expectedTop);
    EXPECT_EQ(report.bottom, 24);
    const RgbaImage truth = stack({c.header, rows(page, 0, c.offsets.back() + bodyRows), footer});
    EXPECT_EQ(result->height(), truth.height());
    EXPECT_TRUE(samePixels(*result, truth));
  }
}

TEST(Stitch, OverlapThatIsAllBlankIsPlacedByTheRunsScrollDistanceOrNotAtAll) {
  // The step from 1350 to 1800 leaves a 50-row overlap inside the page's blank paragraph
  // (rows 1800 to 1859): every overlap from 24 to 50 rows matches it exactly.
  RgbaImage toolbar(pageWidth, 30), footer(pageWidth, 24);
  drawText(toolbar, 0, 30, 43);
  drawText(footer, 0, 24, 44);
  const RgbaImage page = richPage(pageWidth, 3000, 17);
  // In a run whose other steps all scrolled 450 rows, the overlap that scrolls 450 is taken.
  stitchReport report;
  auto result = stitchFrames(windowFrames(toolbar, page, footer, 500, {0, 450, 900, 1350, 1800}), &report);
  ASSERT_TRUE(result);
  ASSERT_EQ(report.steps.size(), 4u);
  EXPECT_EQ(report.steps[2].overlap, 50);
  EXPECT_EQ(report.steps[2].how, seamKind::exact);
  EXPECT_EQ(report.steps[3].overlap, 50);
  EXPECT_EQ(report.steps[3].how, seamKind::runDistance);
  EXPECT_TRUE(samePixels(*result, stack({toolbar, rows(page, 0, 2300), footer})));
  // Two frames alone give no distance to go by: blank rows place nothing, the next body
  // comes whole and the blank rows appear twice.
  const auto two = windowFrames(toolbar, page, footer, 500, {1350, 1800});
  result = stitchFrames(two, &report);
  ASSERT_TRUE(result);
  ASSERT_EQ(report.steps.size(), 1u);
  EXPECT_EQ(report.steps[0].overlap, 0);
  EXPECT_EQ(report.steps[0].how, seamKind::none);
  const int height = two[0].height();
  EXPECT_TRUE(samePixels(*result, stack({rows(two[0], 0, height - report.bottom), rows(two[1], report.top, height)})));
}

TEST(Stitch, StaticEdgesTable) {
  RgbaImage page(pageWidth, 1400);
  drawText(page, 0, 1400, 5);
  RgbaImage textBar(pageWidth, 60), whiteBar(pageWidth, 60), border(pageWidth, 2), none(pageWidth, 0);
  drawText(textBar, 0, 60, 77);
  fillRows(whiteBar, 0, 60, 255);
  fillRows(border, 0, 2, 40);
  struct Case {
    const char* label;
    const RgbaImage& header;
    int expectedTop;
  };
  // clang-format off
  const Case cases[] = {
      {"toolbar with text", textBar, 60},
      {"blank fixed band is not a header", whiteBar, 0},
      {"2-row dark border above light content", border, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RgbaImage footer(pageWidth, 1);
    fillRows(footer, 0, 1, 255);
    const int bodyRows = 600 - c.header.height() - 1;
    const auto frames = windowFrames(c.header, page, footer, bodyRows, {0, 250, 500});
    EXPECT_EQ(commonStaticEdges(frames, pageWidth, 600).first, c.expectedTop);
  }
}

TEST(Stitch, EdgesAreSearchedTo28PercentOfTheHeight) {
  struct Case {
    int height, fixedRows, expected;
  };
  for (const Case c : {Case{1000, 300, 280}, Case{1000, 250, 250}, Case{120, 40, 33}}) {
    SCOPED_TRACE(::testing::Message() << c.height << " rows, " << c.fixedRows << " fixed");
    RgbaImage bar(pageWidth, c.fixedRows), page(pageWidth, 3 * c.height), footer(pageWidth, 1);
    drawText(bar, 0, c.fixedRows, 31);
    drawText(page, 0, 3 * c.height, 32);
    fillRows(footer, 0, 1, 255);
    const int bodyRows = c.height - c.fixedRows - 1;
    const auto frames = windowFrames(bar, page, footer, bodyRows, {0, bodyRows / 3, 2 * bodyRows / 3});
    EXPECT_EQ(commonStaticEdges(frames, pageWidth, c.height).first, c.expected);
  }
}

TEST(Stitch, FooterMustHoldBetweenEveryNeighbouringPair) {
  RgbaImage page(pageWidth, 1400), header(pageWidth, 1), footerA(pageWidth, 40), footerB(pageWidth, 40);
  drawText(page, 0, 1400, 8);
  fillRows(header, 0, 1, 255);
  drawText(footerA, 0, 40, 50);
  drawText(footerB, 0, 40, 51);
  std::vector<RgbaImage> frames = windowFrames(header, page, footerA, 559, {0, 250, 500});
  EXPECT_EQ(commonStaticEdges(frames, pageWidth, 600).second, 40);
  frames[2] = stack({header, rows(page, 500, 1059), footerB});
  EXPECT_EQ(commonStaticEdges(frames, pageWidth, 600).second, 0);
}

TEST(Stitch, RepeatedBodyIsSkippedAndTheFooterComesFromTheLastFrame) {
  RgbaImage header(pageWidth, 50), footer(pageWidth, 30), lastFooter(pageWidth, 30), page(pageWidth, 1400);
  drawText(header, 0, 50, 60);
  drawText(footer, 0, 30, 61);
  drawText(page, 0, 1400, 9);
  lastFooter = footer.clone();
  // A small change the footer comparison tolerates (a blinking caret), but visible in the result.
  fillRows(lastFooter, 29, 30, 250);
  std::vector<RgbaImage> frames = windowFrames(header, page, footer, 520, {0, 300, 300});
  frames[2] = stack({header, rows(page, 300, 820), lastFooter});
  auto result = stitchFrames(frames);
  ASSERT_TRUE(result);
  const RgbaImage truth = stack({header, rows(page, 0, 820), lastFooter});
  EXPECT_TRUE(samePixels(*result, truth));
}

TEST(Stitch, ShortBodyTakesTheWholeFrame) {
  // 80-row frames whose fixed 22-row header and footer would leave only 36 body rows.
  RgbaImage header(pageWidth, 22), footer(pageWidth, 22), page(pageWidth, 400);
  drawText(header, 0, 22, 70);
  drawText(footer, 0, 22, 71);
  drawText(page, 0, 400, 72);
  const auto frames = windowFrames(header, page, footer, 36, {0, 20});
  ASSERT_EQ(commonStaticEdges(frames, pageWidth, 80), std::make_pair(22, 22));
  auto result = stitchFrames(frames);
  ASSERT_TRUE(result);
  // The bodies are whole frames: the first frame's header opens the result, the last
  // frame's footer closes it, and the header appears again where the second frame starts.
  EXPECT_TRUE(samePixels(rows(*result, 0, 22), header));
  EXPECT_TRUE(samePixels(rows(*result, result->height() - 22, result->height()), footer));
  EXPECT_GT(result->height(), 80);
}

TEST(Stitch, ArbitraryFramesNeverFail) {
  struct Case {
    const char* label;
    int width, height, frames;
    int kind;  // 0 noise, 1 white, 2 black
  };
  // clang-format off
  const Case cases[] = {
      {"noise", 200, 150, 5, 0}, {"white", 300, 120, 4, 1}, {"black", 300, 120, 4, 2},
      {"one pixel wide", 1, 130, 3, 0}, {"sixty frames", 64, 120, 60, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<RgbaImage> frames;
    std::uint32_t state = 12345;
    for (int f = 0; f < c.frames; ++f) {
      RgbaImage frame(c.width, c.height);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width * 4; ++x) {
          state = state * 1664525u + 1013904223u;
          frame.row(y)[x] = c.kind == 0 ? static_cast<std::uint8_t>(state >> 24) : c.kind == 1 ? 255 : 0;
        }
      frames.push_back(frame);
    }
    auto result = stitchFrames(frames);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), c.width);
    EXPECT_GE(result->height(), c.height);
    EXPECT_LE(result->height(), c.height * c.frames);
  }
}

}  // namespace
}  // namespace scrollcap
