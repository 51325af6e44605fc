// Long screenshots of real browser frames (tests/fixtures/real_frames, made by
// tools/real-frames/capture.mjs) stitched and compared pixel for pixel with the page as the
// browser's own scroll positions place it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fs/read_file.h"
#include "core/image/png.h"
#include "core/longshot/growing_stitch.h"
#include "core/longshot/stitch.h"
#include "real_frames_golden.h"
#include "support/pictures.h"

namespace scrollcap {
namespace {

namespace fs = std::filesystem;
using Spans = std::vector<std::pair<int, int>>;

struct Frame {
  RgbaImage image;
  int offset = 0;  // scroll offset, device pixels
  Spans covered;   // frame rows that something fixed covers
};

struct Case {
  std::string name;
  int width = 0, height = 0, scrollTop = 0, scrollBottom = 0;
  std::vector<Frame> frames;
  Spans fixedColumns, movingColumns;
};

Spans spans(const nlohmann::json& list) {
  Spans out;
  for (const auto& s : list) out.emplace_back(s.at(0).get<int>(), s.at(1).get<int>());
  return out;
}

bool inside(const Spans& s, int v) {
  return std::any_of(s.begin(), s.end(), [&](const auto& p) { return v >= p.first && v < p.second; });
}

std::string read(const fs::path& file) {
  auto bytes = readFile(file.string(), 64u << 20);
  return bytes && *bytes ? **bytes : std::string{};
}

Case load(const fs::path& dir) {
  Case c;
  c.name = dir.filename().string();
  const auto truth = nlohmann::json::parse(read(dir / "truth.json"));
  c.width = truth.at("width");
  c.height = truth.at("height");
  c.scrollTop = truth.at("scrollTop");
  c.scrollBottom = truth.at("scrollBottom");
  c.fixedColumns = spans(truth.at("fixedColumns"));
  c.movingColumns = spans(truth.at("movingColumns"));
  for (const auto& f : truth.at("frames")) {
    const std::string bytes = read(dir / f.at("file").get<std::string>());
    auto image = decodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!image) return {};
    c.frames.push_back({std::move(*image), f.at("offset").get<int>(), spans(f.at("covered"))});
  }
  return c;
}

// Whether two rows agree in every column outside `skip`.
bool sameRow(const std::uint8_t* a, const std::uint8_t* b, int width, const Spans& skip) {
  for (int x = 0; x < width; ++x)
    if (!inside(skip, x) && std::memcmp(a + 4 * x, b + 4 * x, 3) != 0) return false;
  return true;
}

// The page: the fixed rows above the scrolling area from the first frame, every content
// row from the first frame that shows it uncovered (or, if none does, the last that shows
// it), the fixed rows below from the last frame. Frames that show a row uncovered must all
// agree on it; `disagreements` counts those that do not.
RgbaImage groundTruth(const Case& c, int& disagreements) {
  const int viewRows = c.scrollBottom - c.scrollTop;
  const int contentRows = c.frames.back().offset + viewRows;
  RgbaImage out(c.width, c.scrollTop + contentRows + (c.height - c.scrollBottom));
  const std::size_t rowBytes = static_cast<std::size_t>(c.width) * 4;
  for (int y = 0; y < c.scrollTop; ++y) std::memcpy(out.row(y), c.frames.front().image.row(y), rowBytes);
  for (int y = c.scrollBottom; y < c.height; ++y)
    std::memcpy(out.row(c.scrollTop + contentRows + y - c.scrollBottom), c.frames.back().image.row(y), rowBytes);
  Spans ignored = c.fixedColumns;
  ignored.insert(ignored.end(), c.movingColumns.begin(), c.movingColumns.end());
  disagreements = 0;
  for (int row = 0; row < contentRows; ++row) {
    const std::uint8_t* chosen = nullptr;
    const std::uint8_t* fallback = nullptr;
    for (const Frame& f : c.frames) {
      const int y = c.scrollTop + row - f.offset;
      if (y < c.scrollTop || y >= c.scrollBottom) continue;
      if (inside(f.covered, y)) {
        fallback = f.image.row(y);
        continue;
      }
      if (!chosen) chosen = f.image.row(y);
      else if (!sameRow(chosen, f.image.row(y), c.width, ignored)) ++disagreements;
    }
    std::memcpy(out.row(c.scrollTop + row), chosen ? chosen : fallback, rowBytes);
  }
  return out;
}

std::vector<fs::path> caseFolders() {
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(REAL_FRAMES_DIR))
    if (entry.is_directory() && fs::exists(entry.path() / "truth.json")) dirs.push_back(entry.path());
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

TEST(RealFrames, EveryCaseStitchesToItsPageExactly) {
  const auto dirs = caseFolders();
  ASSERT_FALSE(dirs.empty()) << "no cases in " << REAL_FRAMES_DIR;
  for (const fs::path& dir : dirs) {
    const Case c = load(dir);
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.frames.size(), 2u);
    int disagreements = 0;
    const RgbaImage truth = groundTruth(c, disagreements);
    ASSERT_EQ(disagreements, 0) << "the frames disagree about the page: the case itself is broken";

    std::vector<RgbaImage> images;
    for (const Frame& f : c.frames) images.push_back(f.image);
    stitchReport report;
    auto result = stitchFrames(images, &report);
    ASSERT_TRUE(result);
    std::string seams;
    for (const auto& s : report.steps)
      seams += std::to_string(s.overlap) + "/" + std::to_string(static_cast<int>(s.how)) + " ";
    ASSERT_EQ(result->height(), truth.height())
        << "header " << report.top << ", footer " << report.bottom << ", seams " << seams;
    int wrongRows = 0, firstWrong = -1;
    for (int y = 0; y < truth.height(); ++y)
      if (!sameRow(result->row(y), truth.row(y), c.width, c.movingColumns)) {
        ++wrongRows;
        if (firstWrong < 0) firstWrong = y;
      }
    EXPECT_EQ(wrongRows, 0) << "first at row " << firstWrong << "; seams " << seams;
  }
}

// The picture stitched while the frames arrive is the whole run's, also for every run the
// user stops early.
TEST(RealFrames, StitchedWhileScrollingEqualsTheWholeRun) {
  for (const fs::path& dir : caseFolders()) {
    const Case c = load(dir);
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.frames.empty());
    for (std::size_t n = 1; n <= c.frames.size(); ++n) {
      SCOPED_TRACE(::testing::Message() << "stopped after " << n << " frames");
      std::vector<RgbaImage> images;
      for (std::size_t k = 0; k < n; ++k) images.push_back(c.frames[k].image);
      auto whole = stitchFrames(images);
      ASSERT_TRUE(whole);
      growingStitch growing(static_cast<int>(n));
      for (const RgbaImage& f : images) ASSERT_TRUE(growing.add(f));
      auto grown = growing.finish();
      ASSERT_TRUE(grown) << grown.error().text();
      ASSERT_EQ(grown->image.height(), whole->height());
      int wrongRows = 0;
      for (int y = 0; y < whole->height(); ++y)
        wrongRows += std::memcmp(grown->image.row(y), whole->row(y), std::size_t(c.width) * 4) != 0;
      EXPECT_EQ(wrongRows, 0);
      auto decoded = decodePng(grown->png->joined());
      ASSERT_TRUE(decoded);
      EXPECT_EQ(std::memcmp(decoded->row(0), whole->row(0), std::size_t(c.width) * 4 * whole->height()), 0);
    }
  }
}

// The pictures of every case and of every run stopped early, recorded as their sizes and
// pixel hashes from the engine as it was: how the engine is put together may change, the
// pictures may not.
TEST(RealFrames, EveryRunAndEveryEarlyStopGivesTheRecordedPicture) {
  std::size_t checked = 0;
  for (const fs::path& dir : caseFolders()) {
    const Case c = load(dir);
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.frames.empty());
    std::vector<RgbaImage> images;
    for (const Frame& f : c.frames) {
      images.push_back(f.image);
      auto stitched = stitchFrames(images);
      ASSERT_TRUE(stitched);
      const testing::pictureDigest got = testing::digestOf(*stitched);
      char now[200];
      std::snprintf(now, sizeof now, "{\"%s\", %zu, {%d, %d, 0x%016" PRIx64 "ull}},", c.name.c_str(), images.size(),
                    got.width, got.height, got.hash);
      const testing::goldenPicture* want = nullptr;
      for (const testing::goldenPicture& g : realFramesGolden)
        if (c.name == g.label && images.size() == g.frames) want = &g;
      if (!want) {
        ADD_FAILURE() << "not recorded: " << now;
        continue;
      }
      EXPECT_EQ(got, want->digest) << "now: " << now;
      ++checked;
    }
  }
  EXPECT_EQ(checked, std::size(realFramesGolden)) << "recorded pictures no run makes";
}

}  // namespace
}  // namespace scrollcap
