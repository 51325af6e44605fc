// The long screenshot stitched while its frames arrive against the whole-run stitcher:
// the same picture and the same decisions for every run and for every run stopped early.
#include "core/scrollcap/growing_stitch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/image/growing_picture.h"
#include "core/image/png.h"
#include "core/scrollcap/stitch.h"
#include "scroll_fixture.h"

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
    for (const RgbaImage& f : run) ASSERT_TRUE(growing.add(f));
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
  }
}

RgbaImage textRows(int height, std::uint32_t seed) {
  RgbaImage image(pageWidth, height);
  drawText(image, 0, height, seed);
  return image;
}

TEST(GrowingStitch, GivesTheWholeRunsPictureForEveryRunAndEveryEarlyStop) {
  const RgbaImage toolbar = [] {
    RgbaImage t = textRows(60, 900);
    fillRows(t, 58, 60, 90);
    return t;
  }();
  const RgbaImage status = textRows(30, 901), otherStatus = textRows(30, 902), otherToolbar = textRows(60, 903);
  const RgbaImage page = textRows(3000, 3), mixed = richPage(pageWidth, 3500, 17);
  const RgbaImage blank = [] {
    RgbaImage b(pageWidth, 1);
    fillRows(b, 0, 1, 255);
    return b;
  }();

  auto framesWith = [](std::vector<RgbaImage> frames, std::size_t from, const RgbaImage& top, const RgbaImage& bottom) {
    for (std::size_t k = from; k < frames.size(); ++k) {
      RgbaImage& f = frames[k];
      for (int y = 0; y < top.height(); ++y) std::memcpy(f.row(y), top.row(y), std::size_t(pageWidth) * 4);
      for (int y = 0; y < bottom.height(); ++y)
        std::memcpy(f.row(f.height() - bottom.height() + y), bottom.row(y), std::size_t(pageWidth) * 4);
    }
    return frames;
  };
  // A bar that sticks to the top of the body once the page has scrolled past it.
  auto withStickyBar = [&](std::vector<RgbaImage> frames, std::size_t from) {
    const RgbaImage bar = textRows(40, 904);
    for (std::size_t k = from; k < frames.size(); ++k)
      for (int y = 0; y < bar.height(); ++y)
        std::memcpy(frames[k].row(toolbar.height() + y), bar.row(y), std::size_t(pageWidth) * 4);
    return frames;
  };
  std::vector<RgbaImage> noise;
  std::uint32_t state = 7;
  for (int f = 0; f < 5; ++f) {
    RgbaImage frame(200, 150);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        state = state * 1664525u + 1013904223u;
        std::memset(frame.at(x, y), static_cast<int>(state >> 24), 3);
        frame.at(x, y)[3] = 255;
      }
    noise.push_back(std::move(frame));
  }

  struct Case {
    const char* label;
    std::vector<RgbaImage> frames;
  };
  // clang-format off
  const Case cases[] = {
      {"steady scroll", windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200})},
      {"uneven and tiny steps", windowFrames(toolbar, page, status, 510, {0, 121, 400, 455, 890, 1200})},
      {"the end reached twice: a body is skipped", windowFrames(toolbar, page, status, 510, {0, 350, 700, 700, 1050})},
      {"blank overlaps settled by the run's distance", windowFrames(textRows(30, 43), mixed, textRows(24, 44), 500, {0, 450, 900, 1350, 1800})},
      {"a blank overlap first, its distance named later", windowFrames(toolbar, mixed, status, 500, {1350, 1800, 2250, 2700})},
      {"the status bar changes at the last frame", framesWith(windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200}), 4, toolbar, otherStatus)},
      {"the toolbar changes half way", framesWith(windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200}), 2, otherToolbar, status)},
      {"a bar sticks to the top from the third frame", withStickyBar(windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200}), 2)},
      {"body too short for the edges", windowFrames(textRows(22, 70), page, textRows(22, 71), 36, {0, 20, 40})},
      {"no fixed edges", windowFrames(blank, page, blank, 598, {0, 250, 500, 750})},
      {"noise", noise},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectSameAsWholeRun(c.frames);
  }
}

TEST(GrowingStitch, FramesOfAnotherSizeFailTheRun) {
  const RgbaImage page = textRows(1000, 5);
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
