// The optimised frame analysis against the plain reference implementation: every output
// (gray images, edges, views, distances, best shifts, booleans) must agree to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/longshot/frame_analysis.h"
#include "core/image/resample.h"
#include "reference/frame_analysis_reference.h"
#include "scroll_fixture.h"

namespace scrollcap {
namespace {

using testing::flatPicture;
using testing::Noise;
using testing::noisePicture;
using testing::pixelsOf;

// A long text page with a fixed header and footer; frames show it at the given offsets.
std::vector<RgbaImage> pageFrames(int width, int height, const std::vector<int>& offsets, std::uint32_t seed) {
  // The bars take whole-number shares of the height: 1080 rows give a header of 67 and a footer of
  // 27, which leaves a window of 986 rows on the page. The page is three frames high, so an offset
  // plus the window must stay within that.
  const int header = height / 16, footer = height / 40;
  RgbaImage top(width, header), bottom(width, footer), page(width, height * 3);
  testing::drawText(top, 0, header, seed + 1);
  testing::drawText(bottom, 0, footer, seed + 2);
  testing::drawText(page, 0, page.height(), seed);
  return testing::windowFrames(top, page, bottom, height - header - footer, offsets);
}

// Views straight into a page whose text stops at row `textEnd` (white below), no bars.
std::vector<RgbaImage> bareFrames(int width, int height, int textEnd, const std::vector<int>& offsets,
                                  std::uint32_t seed) {
  // An offset may be at most twice the height, or the frame would run past the end of the page.
  RgbaImage page(width, height * 3);
  testing::fillRows(page, 0, page.height(), 255);
  testing::drawText(page, 0, textEnd, seed);
  std::vector<RgbaImage> frames;
  for (int offset : offsets) frames.push_back(testing::rows(page, offset, offset + height));
  return frames;
}

// Bounds are compared as well as pixels, since a plain list of bytes does not tell where the image
// sits or how wide its rows are.
void expectSameGray(const GrayImage& fast, const GrayImage& plain, const std::string& what) {
  EXPECT_EQ(fast.bounds(), plain.bounds()) << what;
  EXPECT_EQ(pixelsOf(fast), pixelsOf(plain)) << what;
}

void expectSameView(const comparisonView& fast, const comparisonView& plain, const std::string& what) {
  EXPECT_EQ(fast.gray, plain.gray) << what;
  EXPECT_EQ(fast.edges, plain.edges) << what;
}

TEST(FrameEquivalence, GrayAreaAndWideGray) {
  const RgbaImage frames[] = {noisePicture({0, 0, 1920, 1080}, 1), noisePicture({0, 0, 333, 127}, 2),
                              noisePicture({-40, 17, 61, 90}, 3), noisePicture({0, 0, 1, 1}, 4)};
  for (const RgbaImage& f : frames) {
    const std::string what = std::to_string(f.width()) + "x" + std::to_string(f.height());
    expectSameGray(grayArea(f, f.bounds()), reference::grayArea(f, f.bounds()), what);
    // The rectangle is cut on the left, top and right but keeps the frame's bottom row. For the
    // frame from (-40, 17) to (61, 90) it runs from (-26, 31) to (50, 90). For the 1 × 1 frame
    // every division gives 0, so it stays the whole pixel and is never empty.
    const Rect inner{f.bounds().x0 + f.width() / 7, f.bounds().y0 + f.height() / 5, f.bounds().x1 - f.width() / 9,
                     f.bounds().y1};
    expectSameGray(grayArea(f, inner), reference::grayArea(f, inner), what + " inner");
    expectSameGray(wideGray(f), reference::wideGray(f), what + " wide");
    // A sub-image shares the frame's stride and has a non-zero origin.
    const RgbaImage sub = f.sub(inner);
    expectSameGray(wideGray(sub), reference::wideGray(sub), what + " sub");
  }
}

TEST(FrameEquivalence, EdgesOfManyShapesAndStrides) {
  Noise r{7};
  // The rim takes two columns, so width 18 has 16 inner pixels, with 17 and 19 on either side of
  // it. Widths and heights of 1 and 2 have no inner pixels at all.
  for (int width : {1, 2, 3, 16, 17, 18, 19, 33, 320, 321})
    for (int height : {1, 2, 3, 7})
      for (int pad : {0, 5}) {
        const int stride = width + pad;
        std::vector<std::uint8_t> gray(static_cast<std::size_t>(stride) * height);
        // Whenever the low two bits are zero the pixel is pure black or white, which drives the
        // edge sums into their clamps at 0 and 255. The padding columns are filled too, so code
        // that reads them as picture shows up as a difference.
        for (auto& v : gray) v = (r.word() & 3) ? r.next() : std::uint8_t(r.word() & 1 ? 0 : 255);
        // The outputs have no padding and start with different values, 1 and 2, so a pixel that
        // both versions fail to write still makes the comparison fail.
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(width) * height, 1), plain(fast.size(), 2);
        fillEdges(gray.data(), fast.data(), width, height, stride);
        reference::fillEdges(gray.data(), plain.data(), width, height, stride);
        EXPECT_EQ(fast, plain) << width << "x" << height << " stride " << stride;
      }
}

TEST(FrameEquivalence, ResizeGray) {
  struct Case {
    int sourceWidth, sourceHeight, width, height;
  };
  // The sizes cover a change of width alone, of height alone, of both, growth, and no change at
  // all.
  const Case cases[] = {{1843, 1080, 320, 1080},  {1747, 1000, 320, 240}, {333, 127, 320, 127}, {100, 50, 37, 50},
                        {7, 300, 7, 41},          {50, 40, 77, 61},       {1, 1, 3, 2},         {321, 9, 17, 9},
                        {1920, 1080, 1920, 1080}, {333, 500, 333, 97},    {40, 300, 40, 41},    {64, 9000, 64, 40},
                        {300, 4000, 20, 30}};
  for (const Case& c : cases) {
    const RgbaImage frame = noisePicture({3, 5, 3 + c.sourceWidth, 5 + c.sourceHeight}, 9);
    const GrayImage source = grayArea(frame, frame.bounds());
    const std::string what = std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                             std::to_string(c.width) + "x" + std::to_string(c.height);
    expectSameGray(resizeGray(source, c.width, c.height), reference::resizeGray(source, c.width, c.height), what);
    // With a stride wider than the width.
    const GrayImage crop = source.sub({4, 6, 3 + c.sourceWidth, 5 + c.sourceHeight});
    // The crop drops the first column and row, so the 1 × 1 source leaves nothing to resize and is
    // skipped.
    if (!crop.empty())
      expectSameGray(resizeGray(crop, c.width, c.height), reference::resizeGray(crop, c.width, c.height),
                     what + " crop");
  }
}

TEST(FrameEquivalence, ScaleGrayRows) {
  struct Case {
    int width, height, destHeight;
  };
  // Large reductions (16-bit weights), mild ones (weights past 16 bits), equal heights,
  // growth, and widths around the vector size.
  const Case cases[] = {{320, 1079, 360}, {320, 994, 360}, {320, 380, 360}, {17, 361, 360}, {31, 100, 99}, {16, 50, 7},
                        {1, 40, 3},       {33, 12, 12},    {5, 3, 8},       {320, 2, 1},    {47, 1000, 1}};
  Noise r{21};
  for (const Case& c : cases) {
    const std::size_t sourceBytes = static_cast<std::size_t>(c.width) * c.height;
    std::array<std::vector<std::uint8_t>, 4> sources;
    for (std::size_t k = 0; k < 4; ++k) {
      sources[k].resize(sourceBytes);
      // The fourth source is all white. It gives the largest sum the weights can reach, so weights
      // adding up to a little too much or too little show there first.
      for (auto& v : sources[k]) v = k == 3 ? std::uint8_t(255) : r.next();
    }
    const std::array<std::span<const std::uint8_t>, 4> spans{sources[0], sources[1], sources[2], sources[3]};
    std::array<comparisonView, 4> fast, plain;
    for (std::size_t k = 0; k < 4; ++k) {
      // The caller sizes the gray buffers, because the scaler fills what it is given. Both
      // versions start from the same bytes, so only what they write can differ.
      fast[k].gray.assign(static_cast<std::size_t>(c.width) * c.destHeight, 7);
      plain[k].gray = fast[k].gray;
    }
    scaleGrayRows(spans, std::span<comparisonView, 4>(fast), c.width, c.height, c.destHeight);
    reference::scaleGrayRows(spans, std::span<comparisonView, 4>(plain), c.width, c.height, c.destHeight);
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_EQ(fast[k].gray, plain[k].gray) << c.width << "x" << c.height << " to " << c.destHeight << " #" << k;
  }
}

TEST(FrameEquivalence, ViewsDistancesAndRepeats) {
  const std::vector<RgbaImage> page = pageFrames(1920, 1080, {0, 3, 40, 400}, 5);
  std::vector<RgbaImage> frames = page;
  frames.push_back(noisePicture({0, 0, 1920, 1080}, 6));
  frames.push_back(flatPicture(1920, 1080, 255));
  frames.push_back(noisePicture({0, 0, 333, 200}, 7));
  frames.push_back(noisePicture({0, 0, 120, 120}, 8));
  // This crop is 1870 × 996, with a corner away from the origin and rows that are not adjacent in
  // the page.
  frames.push_back(page[1].sub({31, 7, 1901, 1003}));
  for (const RgbaImage& f : frames) {
    const std::string what = std::to_string(f.width()) + "x" + std::to_string(f.height());
    expectSameView(dedupeView(f), reference::dedupeView(f), what);
  }
  std::vector<comparisonView> history;
  // Only the first six frames are used: all are 1920 × 1080, so their views have equal sizes and
  // can be compared with each other. Both versions get views from the reference, which keeps a
  // fault in building views out of the distance results.
  for (std::size_t i = 0; i < 6; ++i) history.push_back(reference::dedupeView(frames[i]));
  for (const comparisonView& v : history)
    for (const comparisonView& w : history) {
      // Every ordered pair is measured, each view against itself included, and the distances must
      // be exactly equal, not merely close.
      const viewDistance fast = comparisonDistance(v, w), plain = reference::comparisonDistance(v, w);
      EXPECT_EQ(fast.gray, plain.gray);
      EXPECT_EQ(fast.edges, plain.edges);
    }
  // Each history is a prefix with the oldest view first, starting with an empty one. At lengths 5
  // and 6 the oldest views lie beyond the four newest, where even an identical view no longer
  // counts as a repeat.
  for (std::size_t n = 0; n <= history.size(); ++n) {
    const std::span<const comparisonView> past(history.data(), n);
    for (const comparisonView& v : history)
      EXPECT_EQ(repeatedCapture(past, v), reference::repeatedCapture(past, v)) << n;
  }
}

// One table of frame pairs for the tiny-scroll test: page scrolls both ways by a few rows
// and by many, sizes from the smallest allowed to full HD, odd widths, sub-images.
TEST(FrameEquivalence, TinyScrollSearchMatchesTheReference) {
  struct Pair {
    std::string name;
    RgbaImage previous, current;
  };
  std::vector<Pair> pairs;
  // Pairs the first frame with each later one, so offsets 300, 290, 340 give the pairs 300->290
  // and 300->340, not 290->340. The offsets must be the ones the frames were made with, as they
  // name the pair.
  const auto addFrames = [&](int width, int height, const std::vector<int>& offsets, const std::vector<RgbaImage>& f) {
    for (std::size_t i = 1; i < f.size(); ++i)
      pairs.push_back({std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(offsets[0]) + "->" +
                           std::to_string(offsets[i]),
                       f[0], f[i]});
  };
  const auto addPage = [&](int width, int height, const std::vector<int>& offsets, std::uint32_t seed) {
    addFrames(width, height, offsets, pageFrames(width, height, offsets, seed));
  };
  const auto addBare = [&](int width, int height, int textEnd, const std::vector<int>& offsets, std::uint32_t seed) {
    addFrames(width, height, offsets, bareFrames(width, height, textEnd, offsets, seed));
  };
  addPage(1920, 1080, {100, 103}, 11);
  // The bottom edge moves from row 1480 to 1510, across the end of the text at 1500, so the
  // revealed strip is part text area and part white.
  addBare(1920, 1080, 1500, {400, 430}, 17);
  addPage(1366, 768, {300, 290, 340}, 12);
  // The first frame ends at row 868, already below the text. Scrolling down to 140 therefore
  // reveals only white, while scrolling up to 80 brings text rows back in at the top.
  addBare(1366, 768, 850, {100, 140, 80}, 18);
  // The repeated 50 makes a pair without any movement.
  addPage(333, 500, {50, 50, 58, 20}, 13);
  addBare(333, 500, 560, {50, 80, 62}, 19);
  // 120 rows is the smallest height the tiny-scroll test applies to.
  addPage(201, 120, {10, 12, 0}, 14);
  addBare(201, 121, 100, {10, 2, 40}, 20);
  addPage(97, 1500, {200, 260, 100}, 15);
  pairs.push_back({"noise", noisePicture({0, 0, 800, 600}, 1), noisePicture({0, 0, 800, 600}, 2)});
  pairs.push_back({"blank", flatPicture(1280, 720, 255), flatPicture(1280, 720, 255)});
  pairs.push_back({"gray blank", flatPicture(640, 480, 128), flatPicture(640, 480, 128)});
  pairs.push_back({"blank to noise", flatPicture(400, 300, 255), noisePicture({0, 0, 400, 300}, 3)});
  // Both pictures use the same size and seed, so this is a one-pixel-wide frame against its equal.
  pairs.push_back({"narrow", noisePicture({0, 0, 1, 150}, 4), noisePicture({0, 0, 1, 150}, 4)});
  {
    // Sub-images with a non-zero origin: a shared parent scrolled by 7 rows.
    const RgbaImage parent = pageFrames(1300, 900, {0}, 16)[0];
    // Both crops must have the same size, here 1254 × 800, since frames of different sizes never
    // count as a small scroll. Only the top and bottom move.
    pairs.push_back({"sub 7", parent.sub({37, 20, 1291, 820}), parent.sub({37, 27, 1291, 827})});
    pairs.push_back({"sub -30", parent.sub({5, 60, 800, 700}), parent.sub({5, 30, 800, 670})});
  }
  // The table must reach every outcome: no match, a jitter-sized shift, and a real scroll
  // whose revealed rows decide, both blank and not.
  int none = 0, jitter = 0, scrolled = 0, dropped = 0, kept = 0;
  for (const Pair& p : pairs) {
    const tinyScrollMatch fast = tinyScrollSearch(p.previous, p.current);
    const tinyScrollMatch plain = reference::tinyScrollSearch(p.previous, p.current);
    EXPECT_EQ(fast.shift, plain.shift) << p.name;
    // A shift of 0 stands for no match, so direction and score are compared only when there is
    // one.
    if (plain.shift != 0) {
      EXPECT_EQ(fast.down, plain.down) << p.name;
      EXPECT_EQ(fast.score, plain.score) << p.name;
    }
    const bool drop = reference::tinyUninformativeScroll(p.previous, p.current);
    EXPECT_EQ(tinyUninformativeScroll(p.previous, p.current), drop) << p.name;
    // Sorts the match by the jitter limit, the larger of 8 rows and 1.5 % of the height in whole
    // rows. At 1080 rows the limit is 16, so a shift of 3 is jitter and 30 is a scroll; at 500
    // rows 1.5 % gives 7, and 8 applies.
    const int h = p.current.height();
    if (plain.shift == 0) ++none;
    else if (plain.shift <= std::max(8, h * 15 / 1000)) ++jitter;
    else ++scrolled;
    // Counts the reference's verdict, so the totals describe the table and do not depend on the
    // optimised code.
    ++(drop ? dropped : kept);
  }
  // Without these minimums the comparison could pass on a table that reaches only one outcome.
  // Changes to the pairs or to the drawn text have to keep them satisfied.
  EXPECT_GT(none, 0);
  EXPECT_GT(jitter, 0);
  EXPECT_GT(scrolled, 2);
  EXPECT_GT(dropped, 4);
  EXPECT_GT(kept, 0);
  std::printf("tiny-scroll table: %d without a match, %d jitter, %d scrolls; %d dropped, %d kept\n", none, jitter,
              scrolled, dropped, kept);
}

}  // namespace
}  // namespace scrollcap
