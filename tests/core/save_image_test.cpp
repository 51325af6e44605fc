/*
 * Checks how a time becomes a file stamp and how saveImage turns a picture into a PNG on disk.
 * Tests that expect an exact name pass saveImage a fixed clock built with localTime, while the
 * others leave the clock out. Results are checked by reading the directory and files back, not
 * just by the returned path.
 */
#include "core/output/save_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "core/fs/path.h"
#include "core/image/png.h"
#include "support/pictures.h"
#include "temp_dir.h"

namespace scrollcap {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

using SaveImage = testing::TempDirTest;

// `local` is read as local time, so the expected stamp holds in every time zone.
system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second, std::int64_t nanos) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out daylight saving itself; 0 would shift summer times by an
  // hour in zones that use it.
  tm.tm_isdst = -1;
  // time_t carries whole seconds here, so the fraction is added afterwards. The cast drops
  // anything finer than the clock's tick, so the 5 ns case needs a clock that ticks in
  // nanoseconds.
  return system_clock::from_time_t(std::mktime(&tm)) +
         std::chrono::duration_cast<system_clock::duration>(std::chrono::nanoseconds(nanos));
}

TEST(FileStamp, LocalTimeWithNineDigitsOfNanoseconds) {
  struct Case {
    system_clock::time_point time;
    const char* stamp;
  };
  // clang-format off
  const Case cases[] = {
      {localTime(2024, 3, 5, 7, 8, 9, 0), "20240305-070809.000000000"},
      {localTime(2024, 3, 5, 7, 8, 9, 5), "20240305-070809.000000005"},
      {localTime(2024, 3, 5, 7, 8, 9, 120000000), "20240305-070809.120000000"},
      {localTime(2031, 12, 31, 23, 59, 59, 999999999), "20311231-235959.999999999"},
      {localTime(2025, 1, 1, 0, 0, 0, 1000), "20250101-000000.000001000"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(fileStamp(c.time), c.stamp);
}

// Red depends only on x and green only on y, so swapped axes or channels show up: pixel (2, 1) has
// red 40 * 2 = 80 and green 100 * 1 = 100.
RgbaImage picture() {
  return testing::pixelPicture({0, 0, 3, 2}, [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(100 * y), 7, 255};
  });
}

TEST_F(SaveImage, WritesAStampedPngIntoANewDirectory) {
  const std::string dir = path("截图/新目录");
  const auto now = localTime(2024, 3, 5, 7, 8, 9, 120000000);
  const Result<std::string> saved = saveImage(dir, "screenshot", picture(), [&] { return now; });
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(*saved, utf8Path(fsPath(dir) / fsPath("screenshot-20240305-070809.120000000.png")));
  const std::string bytes = read(*saved);
  const Result<RgbaImage> decoded =
      decodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->width(), 3);
  EXPECT_EQ(decoded->height(), 2);
  EXPECT_EQ(decoded->at(2, 1)[0], 80);
  EXPECT_EQ(decoded->at(2, 1)[1], 100);
  EXPECT_EQ(names(dir).size(), 1u);  // no temporary file left
}

TEST_F(SaveImage, TwoSavesGetDifferentNames) {
  const Result<std::string> a = saveImage(path(""), "scrollcap", picture());
  const Result<std::string> b = saveImage(path(""), "scrollcap", picture());
  // Both results must hold a value before they are dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fs::exists(fsPath(*a)) && fs::exists(fsPath(*b)));
}

TEST_F(SaveImage, NeverReplacesAnExistingFile) {
  const auto now = localTime(2024, 3, 5, 7, 8, 9, 999999999);
  // The clock stands still, so the second save starts from the same taken name and has to step
  // past two files.
  const auto clock = [&] { return now; };
  const std::string taken = path("scrollcap-20240305-070809.999999999.png");
  put(taken, "someone else's file");
  const Result<std::string> first = saveImage(path(""), "scrollcap", picture(), clock);
  const Result<std::string> second = saveImage(path(""), "scrollcap", picture(), clock);
  ASSERT_TRUE(first && second);
  // One nanosecond later each time, carrying into the next second.
  EXPECT_EQ(*first, path("scrollcap-20240305-070810.000000000.png"));
  EXPECT_EQ(*second, path("scrollcap-20240305-070810.000000001.png"));
  EXPECT_EQ(read(taken), "someone else's file");
}

TEST_F(SaveImage, UnusableDirectoryGivesAnError) {
  // A regular file sits where a parent directory is needed, so "file/sub" cannot be created.
  put(path("file"), "x");
  const Result<std::string> saved = saveImage(path("file/sub"), "screenshot", picture());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text().starts_with("mkdir ")) << saved.error().text();
}

}  // namespace
}  // namespace scrollcap
