// The pictures the long-screenshot engine made of the shared runs, and of every run stopped
// early, recorded as their sizes and pixel hashes: a change to how the engine is put
// together must give the same pictures, pixel for pixel, whichever way the frames come in.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/image/png.h"
#include "core/longshot/growing_stitch.h"
#include "core/longshot/stitch.h"
#include "stitch_cases.h"
#include "stitch_golden_pictures.h"

namespace scrollcap {
namespace {

using namespace scrollcap::testing;

std::string line(const std::string& label, std::size_t frames, const pictureDigest& d) {
  char text[160];
  std::snprintf(text, sizeof text, "%zu, {%d, %d, 0x%016" PRIx64 "ull}}", frames, d.width, d.height, d.hash);
  return "{\"" + label + "\", " + text;
}

const goldenPicture* recorded(const std::string& label, std::size_t frames) {
  for (const goldenPicture& g : goldenStitchPictures)
    if (label == g.label && frames == g.frames) return &g;
  return nullptr;
}

TEST(StitchGolden, EveryRunAndEveryEarlyStopGivesTheRecordedPicture) {
  std::size_t checked = 0;
  for (const stitchCase& c : stitchCases()) {
    SCOPED_TRACE(c.label);
    for (std::size_t n = 1; n <= c.frames.size(); ++n) {
      SCOPED_TRACE(::testing::Message() << "stopped after " << n << " frames");
      const std::span<const RgbaImage> run(c.frames.data(), n);
      auto whole = stitchFrames(run);
      ASSERT_TRUE(whole);
      const pictureDigest got = digestOf(*whole);
      const goldenPicture* want = recorded(c.label, n);
      if (!want) {
        ADD_FAILURE() << "not recorded: " << line(c.label, n, got) << ",";
        continue;
      }
      EXPECT_EQ(got, want->digest) << "now: " << line(c.label, n, got);
      ++checked;

      // The frames one at a time, as the scroll loop hands them over, with the PNG made on
      // the way: the same picture, and a PNG of it. (Early stops of this way are held to the
      // other by the growing stitcher's own test.)
      if (n < c.frames.size()) continue;
      growingStitch growing(static_cast<int>(n));
      for (const RgbaImage& f : run) ASSERT_TRUE(growing.add(f));
      auto grown = growing.finish();
      ASSERT_TRUE(grown) << grown.error().text();
      EXPECT_EQ(digestOf(grown->image), want->digest);
      ASSERT_TRUE(grown->png);
      auto decoded = decodePng(grown->png->joined());
      ASSERT_TRUE(decoded) << decoded.error().text();
      EXPECT_EQ(digestOf(*decoded), want->digest);
    }
  }
  EXPECT_EQ(checked, std::size(goldenStitchPictures)) << "recorded pictures no run makes";
}

}  // namespace
}  // namespace scrollcap
