// The vectorised overlap search and the faster stitcher against their plain-loop
// reference versions: every field, score and pixel must be identical, not merely close.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/longshot/overlap.h"
#include "core/longshot/stitch.h"
#include "reference/overlap_reference.h"
#include "reference/stitch_reference.h"
#include "scroll_fixture.h"

namespace scrollcap {
namespace {

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

using testing::flatPicture;

RgbaImage noise(int width, int height, std::uint32_t seed) {
  return testing::noisePicture({0, 0, width, height}, seed);
}

RgbaImage textPage(int width, int height, std::uint32_t seed) {
  RgbaImage page(width, height);
  testing::drawText(page, 0, height, seed);
  return page;
}

// Checks a fast frame against the reference field by field. The three byte planes are compared
// whole inside EXPECT_TRUE, so a mismatch gives one failed line instead of a print of their
// elements.
void expectSameMatch(const matchFrame& fast, const matchFrame& slow, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(fast.width, slow.width);
  EXPECT_EQ(fast.height, slow.height);
  EXPECT_EQ(fast.originalHeight, slow.originalHeight);
  EXPECT_EQ(bits(fast.scale), bits(slow.scale));
  EXPECT_TRUE(fast.gray == slow.gray);
  EXPECT_TRUE(fast.edges == slow.edges);
  EXPECT_TRUE(fast.activity == slow.activity);
  // The loop below indexes both profiles by the fast one's size, so unequal sizes have to end this
  // function first. ASSERT leaves this helper alone; the calling test goes on with its next case.
  ASSERT_EQ(fast.profile.size(), slow.profile.size());
  for (std::size_t i = 0; i < fast.profile.size(); ++i)
    ASSERT_EQ(bits(fast.profile[i]), bits(slow.profile[i])) << "profile row " << i;
}

// Every score the scan could ask for, the tiny test and the final answer.
void expectSameSearch(const matchFrame& previous, const matchFrame& next, const std::string& what) {
  SCOPED_TRACE(what);
  // An overlap cannot have more rows than the shorter of the two reduced frames.
  const int maxRows = std::min(previous.height, next.height);
  // Tall reduced frames (scale 1) get every 7th row count and the last ones, to keep the
  // reference's run time down; findLegacyOverlap below still compares the whole scan.
  const int stride = maxRows > 300 ? 7 : 1;
  auto check = [&](int rows) {
    const overlapScore fast = scoreLegacyOverlap(previous, next, rows);
    const overlapScore slow = reference::scoreLegacyOverlap(previous, next, rows);
    EXPECT_EQ(bits(fast.score), bits(slow.score)) << "rows " << rows;
    EXPECT_EQ(bits(fast.confidence), bits(slow.confidence)) << "rows " << rows;
  };
  // With 1000 rows this tries 1, 8, 15 and so on up to 995, and the next loop adds 997 to 1000.
  // With a stride of 1 the last rows are simply checked twice. The std::max keeps the count at 1
  // or more for frames under four rows.
  for (int rows = 1; rows <= maxRows; rows += stride) check(rows);
  for (int rows = std::max(1, maxRows - 3); rows <= maxRows; ++rows) check(rows);
  EXPECT_EQ(tinyLegacyOverlap(previous, next), reference::tinyLegacyOverlap(previous, next));
  EXPECT_EQ(findLegacyOverlap(previous, next), reference::findLegacyOverlap(previous, next));
}

// Both searches get the frames built by the fast makeMatchFrame. A difference in building is
// therefore reported by expectSameMatch, and one in searching by expectSameSearch, without the
// first leaking into the second.
void expectSamePair(const RgbaImage& previous, const RgbaImage& next, const std::string& what) {
  const matchFrame a = makeMatchFrame(previous), b = makeMatchFrame(next);
  expectSameMatch(a, reference::makeMatchFrame(previous), what + " previous");
  expectSameMatch(b, reference::makeMatchFrame(next), what + " next");
  expectSameSearch(a, b, what);
}

// The viewports of `page` at the given offsets, with a fixed header and footer when those
// have rows.
std::vector<RgbaImage> viewports(const RgbaImage& page, int bodyRows, const std::vector<int>& offsets,
                                 const RgbaImage& header = {}, const RgbaImage& footer = {}) {
  std::vector<RgbaImage> frames;
  for (const int offset : offsets) {
    std::vector<RgbaImage> parts;
    if (!header.empty()) parts.push_back(header);
    parts.push_back(testing::rows(page, offset, offset + bodyRows));
    if (!footer.empty()) parts.push_back(footer);
    frames.push_back(testing::stack(parts));
  }
  return frames;
}

std::string sizeName(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The widths cover the three ways a frame is scaled: 1920 and 1000 shrink to 420, widths from 121
// to 400 keep scale 1, and 100 and 7 are enlarged to 120.
TEST(OverlapEquivalence, MatchFramesTable) {
  struct Case {
    int width, height;
  };
  const Case sizes[] = {{1920, 1080}, {400, 1000}, {333, 517}, {1000, 800}, {100, 50}, {121, 37}, {300, 2000}, {7, 5}};
  for (const Case& c : sizes) {
    const std::string name = sizeName(c.width, c.height);
    const RgbaImage text = textPage(c.width, c.height, 11);
    expectSameMatch(makeMatchFrame(text), reference::makeMatchFrame(text), name + " text");
    const RgbaImage random = noise(c.width, c.height, 5);
    expectSameMatch(makeMatchFrame(random), reference::makeMatchFrame(random), name + " noise");
    // 225 and 224 lie on either side of the activity limit: a flat 224 marks its pixels active and
    // a flat 225 does not.
    for (const int gray : {255, 225, 224, 0}) {
      const RgbaImage flat = flatPicture(c.width, c.height, static_cast<std::uint8_t>(gray));
      expectSameMatch(makeMatchFrame(flat), reference::makeMatchFrame(flat), name + " gray " + std::to_string(gray));
    }
  }
  // A sub-image away from the origin, with the parent's stride.
  const RgbaImage parent = textPage(900, 700, 3);
  // The part is 513 pixels wide, but its rows lie 900 pixels apart. Code that stepped by the
  // part's own width would read wrong pixels from the second row on.
  const RgbaImage part = parent.sub({37, 41, 37 + 513, 41 + 389});
  expectSameMatch(makeMatchFrame(part), reference::makeMatchFrame(part), "sub-image");
}

// Small scrolls exercise the tiny test, larger ones the scan. At 1000 wide, 9 and 10 both reduce
// to 4 rows (3.78 and 4.2). Scrolls of 1100 in 1080 rows and 1200 in 1000 leave the two frames no
// rows in common.
TEST(OverlapEquivalence, ScrolledTextTable) {
  struct Case {
    int width, height;
    std::vector<int> scrolls;
  };
  // clang-format off
  const Case cases[] = {
      {1920, 1080, {1, 7, 40, 400, 900, 1100}},
      {400, 1000, {1, 10, 250, 985, 1200}},
      {1000, 1000, {9, 10, 300}},
      {401, 777, {2, 77, 500}},
      {333, 517, {5, 123}},
      {130, 200, {3, 60, 170}},
      {640, 121, {4, 50}},
      {420, 60, {10}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Three heights leave room for the largest scroll: at 1000 rows high, a scroll of 1200 needs
    // rows 1200 to 2199 of 3000.
    const RgbaImage page = textPage(c.width, c.height * 3, 17);
    for (const int scroll : c.scrolls) {
      const std::vector<RgbaImage> frames = viewports(page, c.height, {0, scroll});
      expectSamePair(frames[0], frames[1], sizeName(c.width, c.height) + " scroll " + std::to_string(scroll));
    }
  }
}

TEST(OverlapEquivalence, BlankNoiseAndMixedTable) {
  expectSamePair(flatPicture(1920, 1080, 255), flatPicture(1920, 1080, 255), "blank full HD");
  // 230 is inactive and 220 active, so one frame of this pair has content and the other has none.
  expectSamePair(flatPicture(400, 300, 230), flatPicture(400, 300, 220), "two flat grays");
  expectSamePair(noise(1920, 1080, 1), noise(1920, 1080, 2), "noise full HD");
  expectSamePair(noise(333, 517, 3), noise(333, 517, 3), "identical noise");
  expectSamePair(textPage(400, 900, 1), flatPicture(400, 900, 255), "text then blank");
  // The row limit is the minimum of both heights, so unequal frames run in both orders and each
  // argument sets the limit once.
  expectSamePair(textPage(500, 700, 4), textPage(500, 650, 4), "next shorter");
  expectSamePair(textPage(500, 650, 4), textPage(500, 700, 4), "previous shorter");
}

TEST(OverlapEquivalence, ActivityBytesOtherThanOne) {
  // The score reads any non-zero activity byte as active.
  const RgbaImage page = textPage(437, 1500, 9);
  const auto frames = viewports(page, 600, {0, 90});
  matchFrame a = makeMatchFrame(frames[0]), b = makeMatchFrame(frames[1]);
  // The multiplier runs from 1 to 255 and then starts again, so a mark of 1 becomes a varying
  // non-zero byte and 0 stays 0. A multiplier of 256 would wrap to 0 in a byte and erase the mark.
  for (std::size_t i = 0; i < a.activity.size(); ++i)
    a.activity[i] = static_cast<std::uint8_t>(a.activity[i] * (i % 255 + 1));
  // 0x80 has its low bit clear and is negative as a signed byte, so a search that tests one bit,
  // compares signed values or sums the marks would give another score here.
  for (std::size_t i = 0; i < b.activity.size(); ++i)
    b.activity[i] = static_cast<std::uint8_t>(b.activity[i] ? 0x80 : 0);
  expectSameSearch(a, b, "activity bytes");
}

// Runs both stitchers on the same frames and compares the picture and the report. Both have to
// return a picture: a case that both refuse fails too, since the results are dereferenced next.
void expectSameStitch(const std::vector<RgbaImage>& frames, const std::string& what) {
  SCOPED_TRACE(what);
  stitchReport fastReport, slowReport;
  const auto fast = stitchFrames(frames, &fastReport);
  const auto slow = reference::stitchFrames(frames, &slowReport);
  ASSERT_TRUE(fast && slow);
  EXPECT_EQ(fast->bounds().x0, slow->bounds().x0);
  EXPECT_EQ(fast->bounds().y0, slow->bounds().y0);
  EXPECT_TRUE(testing::samePixels(*fast, *slow));
  EXPECT_EQ(fastReport.top, slowReport.top);
  EXPECT_EQ(fastReport.bottom, slowReport.bottom);
  // The step lists are indexed together below, so their lengths have to agree first.
  ASSERT_EQ(fastReport.steps.size(), slowReport.steps.size());
  for (std::size_t k = 0; k < fastReport.steps.size(); ++k) {
    EXPECT_EQ(fastReport.steps[k].skipped, slowReport.steps[k].skipped) << "step " << k;
    EXPECT_EQ(fastReport.steps[k].overlap, slowReport.steps[k].overlap) << "step " << k;
  }
}

// The offsets mix ordinary scrolls with a repeated frame (800, 800), a single-row scroll (400,
// 401) and jumps past the body, such as 300 to 1500 with 1000 body rows, where the neighbours
// share nothing.
TEST(OverlapEquivalence, StitchTable) {
  struct Case {
    int width, height, header, footer;
    std::vector<int> offsets;
  };
  // clang-format off
  const Case cases[] = {
      {1920, 1080, 64, 28, {0, 400, 800, 800, 1203, 1210}},
      {400, 1000, 0, 0, {0, 3, 300, 1500, 1600}},
      {401, 777, 40, 0, {0, 123, 400, 401}},
      {333, 200, 0, 30, {0, 20, 150, 150, 500}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Built once per case and reused in each of its frames, so header and footer stay fixed while
    // the body scrolls. A height of 0 means none: nothing is drawn, and viewports leaves an empty
    // part out.
    RgbaImage header(c.width, c.header), footer(c.width, c.footer);
    if (c.header) testing::drawText(header, 0, c.header, 1);
    if (c.footer) testing::drawText(footer, 0, c.footer, 2);
    // Header, body and footer add up to the case height: 1080 - 64 - 28 gives 988 body rows. The
    // 2000 extra page rows leave room for the largest offset, 1600.
    const int body = c.height - c.header - c.footer;
    const RgbaImage page = textPage(c.width, body + 2000, 3);
    const auto frames = viewports(page, body, c.offsets, header, footer);
    expectSameStitch(frames, sizeName(c.width, c.height));
  }
  expectSameStitch({flatPicture(640, 480, 255), flatPicture(640, 480, 255), flatPicture(640, 480, 255)}, "blank");
  expectSameStitch({noise(300, 400, 1), noise(300, 400, 2)}, "noise");
  // A single frame has no neighbour to search, so this compares the two stitchers with no overlap
  // to find.
  expectSameStitch({textPage(500, 300, 5)}, "one frame");
}

}  // namespace
}  // namespace scrollcap
