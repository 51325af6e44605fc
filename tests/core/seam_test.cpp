// Seams of long screenshots as real windows make them: wide frames whose overlaps fall
// between the reduced search's rows, repeating and blank content, a scroll bar's thumb and
// animated spots that change in every frame, and bars that become fixed while scrolling.
#include "core/longshot/seam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/longshot/stitch.h"
#include "scroll_fixture.h"

namespace scrollcap {
namespace {

using namespace scrollcap::testing;

void fillRect(RgbaImage& image, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
}

void paste(RgbaImage& target, const RgbaImage& part, int y) {
  for (int r = 0; r < part.height(); ++r)
    std::memcpy(target.row(y + r), part.row(part.bounds().y0 + r), static_cast<std::size_t>(part.width()) * 4);
}

std::vector<int> offsetsBy(std::initializer_list<int> steps) {
  std::vector<int> offsets{0};
  for (int s : steps) offsets.push_back(offsets.back() + s);
  return offsets;
}

std::string kinds(const stitchReport& report) {
  std::string out;
  for (const auto& s : report.steps)
    out += std::to_string(s.overlap) + ":" + std::to_string(static_cast<int>(s.how)) + " ";
  return out;
}

// Pixels equal outside the columns x0 … x1 − 1.
bool sameOutside(const RgbaImage& a, const RgbaImage& b, int x0, int x1) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    const std::uint8_t* p = a.row(a.bounds().y0 + y);
    const std::uint8_t* q = b.row(b.bounds().y0 + y);
    if (std::memcmp(p, q, static_cast<std::size_t>(x0) * 4) ||
        std::memcmp(p + x1 * 4, q + x1 * 4, static_cast<std::size_t>(a.width() - x1) * 4))
      return false;
  }
  return true;
}

TEST(Seam, TwoFramesOverlappingByFourHundredRowsGiveTheBodyAndSixHundredMore) {
  // Off the reduced search's grid: 400 rows of a 1000-row body, at widths where one reduced
  // row stands for up to five real rows.
  for (const int width : {400, 1000, 1920}) {
    SCOPED_TRACE(width);
    RgbaImage header(width, 50), footer(width, 30), page(width, 1600);
    drawText(header, 0, 50, 1);
    drawText(footer, 0, 30, 2);
    drawText(page, 0, 1600, 3);
    stitchReport report;
    auto result = stitchFrames(windowFrames(header, page, footer, 1000, {0, 600}), &report);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->height(), 50 + 30 + 1600);
    EXPECT_TRUE(samePixels(*result, stack({header, page, footer})));
    ASSERT_EQ(report.steps.size(), 1u);
    EXPECT_EQ(report.steps[0].overlap, 400);
    EXPECT_EQ(report.steps[0].how, seamKind::exact);
  }
}

TEST(Seam, WidePagesAreExactAtEverySeam) {
  struct Case {
    const char* label;
    int width, bodyRows;
    std::vector<int> offsets;
  };
  // clang-format off
  const Case cases[] = {
      {"1920 wide, steps of 650 to 750", 1920, 1000, offsetsBy({703, 650, 748, 691, 725, 662, 750})},
      {"1280 wide, a short last step", 1280, 700, offsetsBy({601, 599, 600, 217})},
      {"3840 wide", 3840, 900, offsetsBy({640, 611, 655})},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RgbaImage header(c.width, 64), footer(c.width, 28);
    drawText(header, 0, 64, 11);
    fillRows(header, 62, 64, 120);
    drawText(footer, 0, 28, 12);
    const RgbaImage page = richPage(c.width, c.offsets.back() + c.bodyRows, 13);
    stitchReport report;
    auto result = stitchFrames(windowFrames(header, page, footer, c.bodyRows, c.offsets), &report);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->height(), 64 + 28 + c.offsets.back() + c.bodyRows) << kinds(report);
    EXPECT_TRUE(samePixels(*result, stack({header, rows(page, 0, c.offsets.back() + c.bodyRows), footer})));
    for (std::size_t k = 0; k < report.steps.size(); ++k) {
      EXPECT_EQ(report.steps[k].overlap, c.bodyRows - (c.offsets[k + 1] - c.offsets[k])) << k;
      EXPECT_EQ(report.steps[k].how, seamKind::exact) << k;
    }
  }
}

// A table whose rows repeat every 25 rows exactly, between two blocks of text.
RgbaImage periodicPage(int width, int height) {
  RgbaImage page(width, height);
  drawText(page, 0, 600, 21);
  fillRows(page, 600, height - 600, 255);
  for (int y = 600; y < height - 600; ++y)
    for (int x = 0; x < width; ++x)
      if ((y - 600) % 25 == 0 || x % 160 == 0 ||
          ((y - 600) % 25 > 8 && (y - 600) % 25 < 16 && x % 160 > 20 && x % 160 < 90)) {
        std::uint8_t* p = page.at(x, y);
        p[0] = p[1] = p[2] = 70;
      }
  drawText(page, height - 600, height, 22);
  return page;
}

TEST(Seam, RepeatingContentTakesTheRunsScrollDistance) {
  // Steps of 510 over a 700-row body: the middle overlaps lie wholly in the repeating
  // table, where every overlap 25 rows apart matches as well. (A step of a multiple of 25
  // could not be told from no scroll at all.)
  const int width = 640, bodyRows = 700;
  const std::vector<int> offsets = offsetsBy({510, 510, 510, 510, 510, 510});
  const RgbaImage page = periodicPage(width, offsets.back() + bodyRows);
  RgbaImage header(width, 40), footer(width, 20);
  drawText(header, 0, 40, 23);
  drawText(footer, 0, 20, 24);
  stitchReport report;
  auto result = stitchFrames(windowFrames(header, page, footer, bodyRows, offsets), &report);
  ASSERT_TRUE(result);
  EXPECT_TRUE(samePixels(*result, stack({header, rows(page, 0, offsets.back() + bodyRows), footer}))) << kinds(report);
  int byDistance = 0;
  for (const auto& s : report.steps) {
    EXPECT_EQ(s.overlap, 40 + bodyRows + 20 - report.top - report.bottom - 510);
    byDistance += s.how == seamKind::runDistance;
  }
  EXPECT_GT(byDistance, 0) << kinds(report);
}

TEST(Seam, PagesWithLongBlankGapsKeepEveryFrameThatMoved) {
  // A line of text every 530 rows on white: most frames look alike, and many overlaps
  // are blank: the two that show a line give the run its distance.
  const int width = 800, bodyRows = 600;
  const std::vector<int> offsets = offsetsBy({450, 450, 450, 450, 450, 450, 450});
  RgbaImage page(width, offsets.back() + bodyRows);
  fillRows(page, 0, page.height(), 255);
  for (int y = 100; y + 22 < page.height(); y += 530) drawText(page, y, y + 22, static_cast<std::uint32_t>(y));
  std::vector<RgbaImage> frames;
  for (int offset : offsets) frames.push_back(rows(page, offset, offset + bodyRows));
  stitchReport report;
  auto result = stitchFrames(frames, &report);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->height(), offsets.back() + bodyRows) << kinds(report);
  EXPECT_TRUE(samePixels(*result, rows(page, 0, offsets.back() + bodyRows)));
  for (const auto& s : report.steps) EXPECT_FALSE(s.skipped);
}

TEST(Seam, AFrameThatDidNotMoveIsSkippedEvenWithAnAnimatedSpot) {
  const int width = 600, bodyRows = 500;
  RgbaImage page(width, 1400);
  drawText(page, 0, 1400, 41);
  std::vector<RgbaImage> frames{rows(page, 0, bodyRows), rows(page, 300, 300 + bodyRows),
                                rows(page, 300, 300 + bodyRows)};
  fillRect(frames[2], 300, 200, 316, 216, 200, 30, 30);  // a spinner's new phase
  stitchReport report;
  auto result = stitchFrames(frames, &report);
  ASSERT_TRUE(result);
  ASSERT_EQ(report.steps.size(), 2u);
  EXPECT_TRUE(report.steps[1].skipped);
  EXPECT_TRUE(samePixels(*result, rows(page, 0, 800)));
}

TEST(Seam, AMovingScrollBarThumbAndAnAnimatedSpotDoNotBreakTheSeams) {
  const int width = 900, bodyRows = 640, bar = 14;
  const std::vector<int> offsets = offsetsBy({520, 505, 530, 512});
  const int pageRows = offsets.back() + bodyRows;
  const RgbaImage page = richPage(width, pageRows, 51);
  RgbaImage header(width, 40), footer(width, 20);
  drawText(header, 0, 40, 52);
  drawText(footer, 0, 20, 53);
  std::vector<RgbaImage> frames = windowFrames(header, page, footer, bodyRows, offsets);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // The track and a thumb whose place follows the offset.
    RgbaImage& f = frames[k];
    fillRect(f, width - bar, 40, width, 40 + bodyRows, 235, 235, 235);
    const int thumb = 40 + offsets[k] * (bodyRows - 120) / (pageRows - bodyRows);
    fillRect(f, width - bar + 3, thumb, width - 3, thumb + 120, 140, 140, 140);
  }
  stitchReport report;
  auto result = stitchFrames(frames, &report);
  ASSERT_TRUE(result);
  // The content is exact; the track keeps whatever thumb each band showed.
  EXPECT_TRUE(sameOutside(*result, stack({header, rows(page, 0, pageRows), footer}), width - bar, width))
      << kinds(report);
  for (const auto& s : report.steps) EXPECT_EQ(s.how, seamKind::exact);

  // A spot in the content that changes in every frame (an animation) costs only its pixels.
  frames = windowFrames(header, page, footer, bodyRows, offsets);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const int y = 40 + 1000 - offsets[k];  // page row 1000 to 1030, where visible
    const int y0 = std::max(40, y), y1 = std::min(40 + bodyRows, y + 30);
    if (y0 < y1) fillRect(frames[k], 420, y0, 450, y1, static_cast<std::uint8_t>(40 * k), 90, 200);
  }
  result = stitchFrames(frames, &report);
  ASSERT_TRUE(result);
  EXPECT_TRUE(sameOutside(*result, stack({header, rows(page, 0, pageRows), footer}), 420, 450)) << kinds(report);
  for (std::size_t k = 0; k < report.steps.size(); ++k)
    EXPECT_EQ(report.steps[k].overlap, bodyRows - (offsets[k + 1] - offsets[k])) << k;
}

TEST(Seam, AHeaderThatBecomesStickyIsKeptOnceWhereItScrolledIn) {
  // A table header at page row 700 scrolls in with the content and then stays at the top
  // of the body; the picture is the page with the header at its place, once.
  const int width = 1000, bodyRows = 700, headerRows = 36;
  RgbaImage page(width, 4000);
  drawText(page, 0, 4000, 61);
  RgbaImage tableHeader(width, headerRows);
  fillRows(tableHeader, 0, headerRows, 200);
  drawText(tableHeader, 6, 30, 62);
  paste(page, tableHeader, 700);
  struct Case {
    const char* label;
    std::vector<int> offsets;
  };
  // clang-format off
  const Case cases[] = {
      {"stuck from the second frame on", offsetsBy({600, 600, 600, 600})},
      {"stuck only in the last frame", offsetsBy({550, 560})},
      {"scrolled in, then stuck", offsetsBy({400, 500, 520, 480})},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<RgbaImage> frames;
    for (int offset : c.offsets) {
      RgbaImage frame = rows(page, offset, offset + bodyRows);
      if (offset > 700) paste(frame, tableHeader, 0);
      frames.push_back(frame);
    }
    stitchReport report;
    auto result = stitchFrames(frames, &report);
    ASSERT_TRUE(result);
    EXPECT_TRUE(samePixels(*result, rows(page, 0, c.offsets.back() + bodyRows))) << kinds(report);
  }
}

TEST(Seam, ABarThatAppearsAtTheBottomLaterIsKeptOnceAtTheEnd) {
  const int width = 800, bodyRows = 600, barRows = 44;
  const std::vector<int> offsets = offsetsBy({450, 450, 450, 450});
  RgbaImage page(width, offsets.back() + bodyRows);
  drawText(page, 0, page.height(), 71);
  RgbaImage bar(width, barRows);
  fillRows(bar, 0, barRows, 60);
  drawText(bar, 10, 34, 72);
  std::vector<RgbaImage> frames;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    RgbaImage frame = rows(page, offsets[k], offsets[k] + bodyRows);
    if (k >= 2) paste(frame, bar, bodyRows - barRows);
    frames.push_back(frame);
  }
  stitchReport report;
  auto result = stitchFrames(frames, &report);
  ASSERT_TRUE(result);
  const RgbaImage truth = stack({rows(page, 0, offsets.back() + bodyRows - barRows), bar});
  EXPECT_TRUE(samePixels(*result, truth)) << kinds(report) << result->height() << " " << truth.height();
}

TEST(Seam, AFixedSidebarBesideTheContentDoesNotDecide) {
  // Links at the top of a fixed sidebar stay in place while the main column scrolls.
  const int width = 1200, bodyRows = 700, side = 240;
  const std::vector<int> offsets = offsetsBy({400, 420, 390});
  RgbaImage page(width, offsets.back() + bodyRows);
  drawText(page, 0, page.height(), 81);
  fillRect(page, 0, 0, side, page.height(), 245, 245, 250);
  RgbaImage sidebar(side, 200);
  drawText(sidebar, 0, 200, 82);
  std::vector<RgbaImage> frames;
  for (int offset : offsets) frames.push_back(rows(page, offset, offset + bodyRows));
  for (RgbaImage& f : frames)
    for (int y = 0; y < 200; ++y) std::memcpy(f.row(y), sidebar.row(y), side * 4);
  stitchReport report;
  auto result = stitchFrames(frames, &report);
  ASSERT_TRUE(result);
  RgbaImage truth = rows(page, 0, offsets.back() + bodyRows);
  for (int y = 0; y < 200; ++y) std::memcpy(truth.row(y), sidebar.row(y), side * 4);
  EXPECT_TRUE(samePixels(*result, truth)) << kinds(report);
  for (const auto& s : report.steps) EXPECT_EQ(s.how, seamKind::exact);
}

}  // namespace
}  // namespace scrollcap
