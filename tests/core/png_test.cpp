#include "core/image/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/image/png_encoder.h"
#include "support/pictures.h"

namespace scrollcap {
namespace {

using png_internal::EncodeOptions;
using png_internal::FilterKernel;

using testing::channelPicture;
using testing::Noise;
using testing::noisePicture;

// Smooth in both directions with a little noise, like a photo.
RgbaImage photo(Rect bounds, std::uint32_t seed) {
  Noise n{seed};
  return channelPicture(bounds, [&](int x, int y, int ch) {
    return ch == 3 ? std::uint8_t(255) : std::uint8_t(x * (ch + 1) + y * (3 - ch) + (n.next() & 7));
  });
}

// A long page: text-like rows on white, with a coloured band now and then.
RgbaImage page(int width, int height) {
  Noise n{7};
  return channelPicture(Rect{0, 0, width, height}, [&](int x, int y, int ch) -> std::uint8_t {
    if (ch == 3) return 255;
    if (y % 300 < 24) return std::uint8_t(40 + 60 * ch);
    if (y % 20 < 12 && x % 9 < 6 && (x / 9 + y / 20) % 7 != 0) return (n.next() & 3) ? 30 : 160;
    return 255;
  });
}

// Bottom-up rows, as a DIB section stores them.
RgbaImage bottomUp(const RgbaImage& source) {
  const std::ptrdiff_t rowBytes = std::ptrdiff_t(source.width()) * 4;
  std::shared_ptr<std::uint8_t[]> storage(new std::uint8_t[rowBytes * source.height()]);
  std::uint8_t* last = storage.get() + rowBytes * (source.height() - 1);
  RgbaImage image = RgbaImage::adopt(source.bounds(), -rowBytes, storage, last);
  for (int y = source.bounds().y0; y < source.bounds().y1; ++y) std::memcpy(image.row(y), source.row(y), rowBytes);
  return image;
}

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Checks the file's framing and checksums without trusting any PNG decoder: signature,
// chunk order, every chunk CRC, IHDR, and that the joined IDAT data inflates (zlib checks
// the Adler-32) to exactly one filter byte and one row of pixels per row.
void expectWellFormed(const std::vector<std::uint8_t>& png, const RgbaImage& image) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(png.size(), 8u);
  ASSERT_EQ(std::memcmp(png.data(), signature, 8), 0);
  std::vector<std::string> types;
  std::vector<std::uint8_t> zdata;
  std::size_t at = 8;
  while (at < png.size()) {
    ASSERT_LE(at + 12, png.size());
    const std::uint32_t length = get32(&png[at]);
    ASSERT_LE(at + 12 + length, png.size());
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    const uLong crc = crc32(0, &png[at + 4], 4 + length);
    EXPECT_EQ(get32(&png[at + 8 + length]), crc) << "CRC of " << type << " at " << at;
    if (type == "IHDR") {
      ASSERT_EQ(length, 13u);
      EXPECT_EQ(get32(&png[at + 8]), std::uint32_t(image.width()));
      EXPECT_EQ(get32(&png[at + 12]), std::uint32_t(image.height()));
      const std::uint8_t rest[5] = {8, 6, 0, 0, 0};
      EXPECT_EQ(std::memcmp(&png[at + 16], rest, 5), 0);
    }
    if (type == "IDAT") zdata.insert(zdata.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    if (types.empty() || types.back() != type) types.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  const std::size_t rowBytes = std::size_t(image.width()) * 4 + 1;
  std::vector<std::uint8_t> raw(rowBytes * image.height() + 1);
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  z.next_in = zdata.data();
  z.avail_in = uInt(zdata.size());
  z.next_out = raw.data();
  z.avail_out = uInt(raw.size());
  const int rc = inflate(&z, Z_FINISH);
  const std::size_t inflated = raw.size() - z.avail_out, left = z.avail_in;
  inflateEnd(&z);
  ASSERT_EQ(rc, Z_STREAM_END) << "the zlib stream is broken or its Adler-32 is wrong";
  EXPECT_EQ(left, 0u) << "bytes after the zlib stream";
  ASSERT_EQ(inflated, raw.size() - 1);
  for (int y = 0; y < image.height(); ++y) EXPECT_LE(raw[y * rowBytes], 4) << "filter type of row " << y;
}

std::size_t idatCount(const std::vector<std::uint8_t>& png) {
  std::size_t n = 0;
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + get32(&png[at]))
    n += std::memcmp(&png[at + 4], "IDAT", 4) == 0;
  return n;
}

void expectSamePixels(const RgbaImage& decoded, const RgbaImage& image) {
  ASSERT_EQ(decoded.width(), image.width());
  ASSERT_EQ(decoded.height(), image.height());
  for (int y = 0; y < image.height(); ++y)
    ASSERT_EQ(std::memcmp(decoded.row(y), image.row(image.bounds().y0 + y), std::size_t(image.width()) * 4), 0)
        << "row " << y;
}

std::vector<std::uint8_t> encodeWith(const RgbaImage& image, const EncodeOptions& options) {
  MemoryStream m;
  const Status s = png_internal::encodePng(image, m, options);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().text());
  return std::move(m.bytes());
}

TEST(Png, RoundTripTable) {
  const RgbaImage parent = noisePicture(Rect{-5, 10, 45, 40}, 3);
  struct Case {
    const char* label;
    RgbaImage image;
  };
  // clang-format off
  const Case cases[] = {
      {"1x1", channelPicture(Rect{0, 0, 1, 1}, [](int, int, int ch) { return std::uint8_t(10 + 70 * ch); })},
      {"1x7 column", noisePicture(Rect{0, 0, 1, 7}, 1)},
      {"9x1 row", noisePicture(Rect{0, 0, 9, 1}, 2)},
      {"odd width noise", noisePicture(Rect{0, 0, 37, 23}, 4)},
      {"flat", channelPicture(Rect{0, 0, 64, 48}, [](int, int, int ch) { return std::uint8_t(200 - ch); })},
      {"extremes", channelPicture(Rect{0, 0, 33, 17}, [](int x, int y, int ch) { return std::uint8_t((x * 3 + y * 5 + ch) % 4 < 2 ? 0 : 255); })},
      {"gradient", photo(Rect{0, 0, 131, 77}, 5)},
      {"sub-image", parent.sub(Rect{3, 14, 24, 33})},
      {"sub-image at the parent's edge", parent.sub(Rect{40, 39, 50, 50})},
      {"negative corner", noisePicture(Rect{-20, -9, 11, 6}, 6)},
      {"bottom-up rows", bottomUp(photo(Rect{2, 3, 57, 40}, 8))},
      {"wide", photo(Rect{0, 0, 3001, 5}, 9)},
      // Several default-sized pieces, so it takes the threaded path untuned.
      {"long page", page(640, 1300)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The public entry point.
    auto bytes = encodePngBytes(c.image);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
    expectWellFormed(*bytes, c.image);
    auto decoded = decodePng(*bytes);
    ASSERT_TRUE(decoded.has_value());
    expectSamePixels(*decoded, c.image);
    const bool severalPieces =
        std::size_t(c.image.width()) * c.image.height() * 4 > (std::size_t(1) << 20);  // the default piece
    EXPECT_EQ(idatCount(*bytes) > 1, severalPieces);

    // Every kernel and every way of cutting the image into pieces gives the same file: the
    // cut depends only on the piece size, and the threads merely share the pieces.
    const std::size_t small = std::size_t(c.image.width()) * 4 * 3;  // a few rows a piece
    for (const FilterKernel kernel : png_internal::availableKernels()) {
      SCOPED_TRACE(png_internal::kernelName(kernel));
      EXPECT_EQ(encodeWith(c.image, {.kernel = kernel}), *bytes);
      const auto pieced = encodeWith(c.image, {.kernel = kernel, .pieceBytes = small, .threads = 1});
      EXPECT_EQ(encodeWith(c.image, {.kernel = kernel, .pieceBytes = small, .threads = 3}), pieced);
      if (kernel == png_internal::availableKernels()[0]) {
        EXPECT_EQ(idatCount(pieced) > 1, c.image.height() > 3);
        expectWellFormed(pieced, c.image);
        auto again = decodePng(pieced);
        ASSERT_TRUE(again.has_value());
        expectSamePixels(*again, c.image);
      }
    }
  }
}

TEST(Png, PiecesCostAlmostNothing) {
  // The dictionary priming keeps matches across cuts, so many pieces barely grow the file.
  const RgbaImage image = page(500, 400);
  const auto whole = encodeWith(image, {.pieceBytes = std::size_t(1) << 30});
  const auto pieced = encodeWith(image, {.pieceBytes = 64 * 1024, .threads = 2});
  EXPECT_LE(pieced.size(), whole.size() + whole.size() / 100 + 200);
}

TEST(Png, KernelsMatchPlainOnEveryFilter) {
  // Each pair of rows is filtered by every kernel; the plain kernel is the reference. The
  // contents are picked so that all five filters win somewhere.
  struct Rows {
    const char* label;
    std::function<std::uint8_t(int x, int y, int ch, Noise&)> f;
  };
  const Rows contents[] = {
      {"noise", [](int, int, int, Noise& n) { return n.next(); }},
      {"horizontal ramp", [](int x, int, int ch, Noise& n) { return std::uint8_t(x * 7 + ch + (n.next() & 1)); }},
      {"vertical ramp", [](int, int y, int ch, Noise& n) { return std::uint8_t(y * 9 + ch * 50 + (n.next() & 1)); }},
      {"photo", [](int x, int y, int ch, Noise& n) { return std::uint8_t(x * 3 + y * 5 + ch + (n.next() & 15)); }},
      {"diagonal", [](int x, int y, int ch, Noise& n) { return std::uint8_t((x + y) * 11 + ch + (n.next() & 3)); }},
      {"extremes", [](int, int, int, Noise& n) { return std::uint8_t((n.next() & 1) ? 255 : 0); }},
      {"near extremes",
       [](int, int, int, Noise& n) { return std::uint8_t(n.next() % 5 + ((n.next() & 1) ? 251 : 0)); }},
  };
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 17, 31, 33, 63, 65, 127, 129, 1921};
  std::set<int> seen;
  std::uint32_t seed = 1;
  for (const Rows& rows : contents) {
    for (const int width : widths) {
      SCOPED_TRACE(std::string(rows.label) + ", width " + std::to_string(width));
      Noise n{seed++};
      const std::size_t rowBytes = std::size_t(width) * 4;
      // Rows sized exactly, so an over-read trips the sanitizer; the zero row is what the first row sees.
      std::vector<std::uint8_t> prev(rowBytes), cur(rowBytes), zeros(rowBytes, 0);
      for (int x = 0; x < width; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          prev[x * 4 + ch] = rows.f(x, 0, ch, n);
          cur[x * 4 + ch] = rows.f(x, 1, ch, n);
        }
      for (const std::vector<std::uint8_t>* above : {&prev, &zeros}) {
        std::vector<std::uint8_t> expected(rowBytes + 1);
        png_internal::filterRow(FilterKernel::plain, above->data(), cur.data(), rowBytes, expected.data());
        seen.insert(expected[0]);
        for (const FilterKernel kernel : png_internal::availableKernels()) {
          std::vector<std::uint8_t> got(rowBytes + 1);
          png_internal::filterRow(kernel, above->data(), cur.data(), rowBytes, got.data());
          EXPECT_EQ(got, expected) << png_internal::kernelName(kernel);
        }
      }
    }
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(Png, RowStreamGivesAWellFormedFileOfTheFinishedPicture) {
  // Rows arrive in uneven batches, a piece's worth, less, or many pieces at once; the
  // picture grows in place under the stream as a long screenshot's does.
  struct Case {
    const char* label;
    int width, height;
    std::vector<int> batches;  // rows made final by each advance
    unsigned threads;
  };
  // clang-format off
  const Case cases[] = {
      {"one batch, finished at once", 300, 500, {}, 0},
      {"many small batches", 1920, 700, {1, 7, 130, 131, 136, 200}, 0},
      {"large batches, one thread", 1920, 2000, {900, 900}, 1},
      {"large batches, two threads", 1920, 2000, {100, 1500}, 2},
      {"a row at a time", 64, 40, std::vector<int>(39, 1), 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RgbaImage whole = page(c.width, c.height);
    pngRowStream stream(c.width, c.threads);
    int rows = 0;
    for (int n : c.batches) {
      rows += n;
      ASSERT_TRUE(stream.advance(whole.sub({0, 0, c.width, rows})));
      EXPECT_LE(stream.rowsDone(), rows);
    }
    auto png = stream.finish(whole);
    ASSERT_TRUE(png) << png.error().text();
    const std::vector<std::uint8_t> bytes = png->joined();
    EXPECT_EQ(bytes.size(), png->size());
    expectWellFormed(bytes, whole);
    auto decoded = decodePng(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    expectSamePixels(*decoded, whole);
  }
  pngRowStream empty(10);
  auto none = empty.finish(RgbaImage(10, 0));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "无法编码空白图片");
}

// Rows compressed ahead, as a long screenshot's end would be were it finished now, and then
// written over by the rows that really follow: the file is the one made without working
// ahead, byte for byte, whether the rows changed (and were said to), stayed, or the picture
// grew past them.
TEST(Png, RowStreamMadeAheadGivesTheFileMadeWithout) {
  constexpr int width = 1920, height = 600;  // pieces of a few dozen rows
  const RgbaImage whole = page(width, height);
  // Rows unlike `whole`'s at the same place: its own, seven rows on.
  const RgbaImage other(width, height);
  for (int y = 0; y < height; ++y) std::memcpy(other.row(y), whole.row((y + 7) % height), std::size_t(width) * 4);
  struct Step {
    int finalRows;  // given to advance
    int sameUpTo;   // ahead: the rows up to here are the finished picture's
    int aheadUpTo;  // and those below up to here are other rows; 0: no ahead
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;  // then finish at `height`
  };
  // clang-format off
  const Case cases[] = {
      {"an end that changes, twice", {{100, 300, 350}, {400, 450, 480}}},
      {"an end that stays, then grows", {{200, 300, 300}, {300, 300, 300}}},
      {"the end made ahead is the end", {{100, 500, 500}, {400, height, height}}},
      {"an end that changes in the rows already made ahead", {{100, 120, 330}, {150, 250, 360}, {360, 360, 360}}},
  };
  // clang-format on
  auto plain = [&] {
    pngRowStream stream(width);
    EXPECT_TRUE(stream.advance(whole.sub({0, 0, width, 300})));
    auto png = stream.finish(whole);
    return png ? png->joined() : std::vector<std::uint8_t>{};
  }();
  ASSERT_FALSE(plain.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // `told`: whether the stream hears of changed rows, as it must; without, the take-back
    // is left out, and a case whose ahead rows change must then give another file.
    auto run = [&](bool told) {
      RgbaImage memory(width, height);  // the picture's rows, in place, as a growing picture's
      pngRowStream stream(width);
      int written = 0, provisionalEnd = 0;
      auto write = [&](int from, int to, const RgbaImage& source) {
        for (int y = from; y < to; ++y) {
          if (told && y < provisionalEnd && std::memcmp(memory.row(y), source.row(y), std::size_t(width) * 4) != 0) {
            stream.changed(y);
            provisionalEnd = y;
          }
          std::memcpy(memory.row(y), source.row(y), std::size_t(width) * 4);
        }
      };
      for (const Step& step : c.steps) {
        write(written, step.finalRows, whole);
        written = step.finalRows;
        EXPECT_TRUE(stream.advance(memory.sub({0, 0, width, written})));
        if (!step.aheadUpTo) continue;
        write(written, step.sameUpTo, whole);
        write(step.sameUpTo, step.aheadUpTo, other);
        EXPECT_TRUE(stream.ahead(memory.sub({0, 0, width, step.aheadUpTo})));
        provisionalEnd = std::max(provisionalEnd, step.aheadUpTo);
      }
      write(written, height, whole);
      auto png = stream.finish(memory);
      EXPECT_TRUE(png);
      return png ? png->joined() : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> bytes = run(true);
    EXPECT_EQ(bytes, plain);
    auto decoded = decodePng(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    expectSamePixels(*decoded, whole);
    const bool rowsChange = std::any_of(c.steps.begin(), c.steps.end(), [](const Step& s) { return s.aheadUpTo > s.sameUpTo; });
    if (rowsChange) EXPECT_NE(run(false), plain) << "the case does not reach a piece made ahead of rows that change";
  }
}

// The equivalence tests above take the kernels this build offers on this CPU; one left out
// of the build would go untested without a failure, so the list is held against the CPU.
TEST(Png, EveryKernelTheCpuRunsIsCompared) {
  std::string names;
  for (const FilterKernel kernel : png_internal::availableKernels())
    names += std::string(" ") + png_internal::kernelName(kernel);
  std::printf("PNG filter kernels compared:%s\n", names.c_str());
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_EQ(names, __builtin_cpu_supports("avx2") ? " plain sse2 avx2" : " plain sse2");
#else
  EXPECT_EQ(names, " plain");
#endif
}

TEST(Png, EmptyImageIsAnError) {
  const RgbaImage parent(8, 8);
  const RgbaImage images[] = {RgbaImage{}, RgbaImage(0, 5), RgbaImage(5, 0), parent.sub(Rect{10, 10, 20, 20})};
  for (const RgbaImage& image : images) {
    MemoryStream m;
    const Status s = encodePng(image, m);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().text(), "无法编码空白图片");
    EXPECT_TRUE(m.bytes().empty());
  }
}

// Accepts `limit` bytes, then fails every write with its own error.
class FailingStream final : public OutputStream {
 public:
  explicit FailingStream(std::size_t limit) : limit_(limit) {}
  Status write(std::span<const std::uint8_t> bytes) override {
    ++writes_;
    if (failed_) return fail("写入了失败之后的数据");
    if (written_ + bytes.size() > limit_) {
      failed_ = true;
      failedAt_ = writes_;
      return fail(Error::wrap("无法写入文件：%w", Error("磁盘已满")));
    }
    written_ += bytes.size();
    return {};
  }
  std::size_t writes_ = 0, failedAt_ = 0, written_ = 0;
  bool failed_ = false;

 private:
  std::size_t limit_;
};

TEST(Png, StreamFailureIsReturnedAndStopsTheEncoding) {
  const RgbaImage image = page(300, 200);
  struct Way {
    const char* label;
    EncodeOptions options;
  };
  const Way ways[] = {{"one piece", {}}, {"pieces on threads", {.pieceBytes = 8 * 1024, .threads = 2}}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.label);
    const std::size_t total = encodeWith(image, way.options).size();
    for (const std::size_t limit :
         {std::size_t(0), std::size_t(8), std::size_t(20), std::size_t(40), total / 2, total - 13, total - 1}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      FailingStream out(limit);
      const Status s = png_internal::encodePng(image, out, way.options);
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().text(), "无法写入文件：磁盘已满");
      ASSERT_EQ(s.error().causes().size(), 1u);
      EXPECT_EQ(s.error().causes()[0].text(), "磁盘已满");
      EXPECT_EQ(out.writes_, out.failedAt_) << "wrote after the stream failed";
    }
    FailingStream enough(total);
    EXPECT_TRUE(png_internal::encodePng(image, enough, way.options).has_value());
  }
}

}  // namespace
}  // namespace scrollcap
