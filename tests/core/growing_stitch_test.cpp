// The long screenshot stitched while its frames arrive against the whole-run stitcher:
// the same picture and the same decisions for every run and for every run stopped early.
#include "core/longshot/growing_stitch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/image/growing_picture.h"
#include "core/image/png.h"
#include "core/longshot/stitch.h"
#include "scroll_fixture.h"
#include "stitch_cases.h"

namespace scrollcap {
namespace {

using namespace scrollcap::testing;

constexpr int pageWidth = 400;

std::string describe(const stitchReport& r) {
  std::string s = "top " + std::to_string(r.top) + " bottom " + std::to_string(r.bottom) + ":";
  for (const auto& step : r.steps)
    s += " " + std::string(step.skipped ? "skip" : "") + std::to_string(step.overlap) + "/" +
         std::to_string(static_cast<int>(step.how));
  return s;
}

// Feeds `frames` one at a time, as the scroll loop delivers them, and checks every run
// that stops after 1, 2, … of them against stitchFrames of the same frames.
void expectSameAsWholeRun(const std::vector<RgbaImage>& frames) {
  for (std::size_t n = 1; n <= frames.size(); ++n) {
    SCOPED_TRACE(::testing::Message() << "stopped after " << n << " frames");
    const std::span<const RgbaImage> run(frames.data(), n);
    stitchReport wholeReport, growingReport;
    auto whole = stitchFrames(run, &wholeReport);
    ASSERT_TRUE(whole);
    growingStitch growing(static_cast<int>(frames.size()));
    for (const RgbaImage& f : run) {
      ASSERT_TRUE(growing.add(f));
      growing.pack();  // as between frames: a late redo then works from packed frames
    }
    auto grown = growing.finish(&growingReport);
    ASSERT_TRUE(grown) << grown.error().text();
    EXPECT_EQ(describe(growingReport), describe(wholeReport));
    ASSERT_EQ(grown->image.height(), whole->height()) << describe(wholeReport);
    EXPECT_TRUE(samePixels(grown->image, *whole));
    ASSERT_TRUE(grown->png);
    const std::vector<std::uint8_t> bytes = grown->png->joined();
    auto decoded = decodePng(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_TRUE(samePixels(*decoded, *whole));

    // Working ahead between frames, as the stitch worker does, on the picture's end as it
    // would be: the next frame writes over it and whatever it changes is done again, so
    // the file is the same byte for byte.
    growingStitch ahead(static_cast<int>(frames.size()));
    for (const RgbaImage& f : run) {
      ASSERT_TRUE(ahead.add(f));
      ahead.pack();
      ahead.ahead();
    }
    auto early = ahead.finish();
    ASSERT_TRUE(early) << early.error().text();
    EXPECT_TRUE(samePixels(early->image, *whole));
    ASSERT_TRUE(early->png);
    EXPECT_TRUE(early->png->joined() == bytes) << "the PNG made ahead differs from the one made without";
  }
}

TEST(GrowingStitch, GivesTheWholeRunsPictureForEveryRunAndEveryEarlyStop) {
  for (const stitchCase& c : stitchCases()) {
    SCOPED_TRACE(c.label);
    expectSameAsWholeRun(c.frames);
  }
}

TEST(GrowingStitch, FramesOfAnotherSizeFailTheRun) {
  const RgbaImage page = textRows(pageWidth, 1000, 5);
  growingStitch growing(4);
  ASSERT_TRUE(growing.add(rows(page, 0, 300)));
  const Status other = growing.add(rows(page, 100, 350));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(), unequalFramesText);
  auto result = growing.finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), unequalFramesText);

  growingStitch none(4);
  auto nothing = none.finish();
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text(), noFramesText);
}

TEST(GrowingPicture, RowsStayInPlaceWhileThePictureGrowsAndShrinks) {
  auto made = growingPicture::reserve(1000, 20000);  // 80 MB of address space, little memory
  ASSERT_TRUE(made);
  growingPicture& p = *made;
  ASSERT_TRUE(p.resize(1500));
  std::uint8_t* first = p.row(0);
  for (int y = 0; y < 1500; ++y) std::memset(p.row(y), y & 255, p.rowBytes());
  ASSERT_TRUE(p.resize(19000));  // many commit steps at once
  EXPECT_EQ(p.row(0), first);
  std::memset(p.row(18999), 7, p.rowBytes());
  ASSERT_TRUE(p.resize(10));
  ASSERT_TRUE(p.resize(20000));
  EXPECT_EQ(p.row(1499)[0], 1499 & 255);  // shrinking forgot nothing that was written
  EXPECT_FALSE(p.resize(20001));
  const RgbaImage view = p.image();
  p = growingPicture{};
  EXPECT_EQ(view.height(), 20000);
  EXPECT_EQ(view.row(18999)[3], 7);  // the view keeps the pixels alive
}

}  // namespace
}  // namespace scrollcap
