#include "core/image/resample.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/resample_rows.h"
#include "reference/frame_analysis_reference.h"
#include "support/pictures.h"

namespace scrollcap {
namespace {

using testing::flatGray;
using testing::Noise;
using testing::pixelsOf;

struct SizePair {
  int sourceWidth, sourceHeight, destWidth, destHeight;
};

const SizePair sizePairs[] = {
    {1920, 1080, 320, 240}, {7, 3, 13, 11}, {5, 5, 1, 1},       {1, 9, 4, 2},     {100, 1, 3, 1},
    {3, 1, 300, 1},         {1, 1, 5, 7},   {333, 17, 17, 333}, {64, 64, 31, 65}, {2, 2, 2, 2},
};

TEST(ResampleTent, FlatImageStaysFlatExactly) {
  for (const SizePair& p : sizePairs) {
    for (int value : {0, 1, 127, 254, 255}) {
      const GrayImage out =
          resizeGray(flatGray(p.sourceWidth, p.sourceHeight, std::uint8_t(value)), p.destWidth, p.destHeight);
      ASSERT_EQ(out.width(), p.destWidth);
      ASSERT_EQ(out.height(), p.destHeight);
      for (std::uint8_t v : pixelsOf(out))
        ASSERT_EQ(v, value) << p.sourceWidth << "x" << p.sourceHeight << " -> " << p.destWidth << "x" << p.destHeight;
    }
  }
}

TEST(ResampleTent, WeightsOfEveryOutputPixelSumToOne) {
  for (const SizePair& p : sizePairs) {
    for (auto [from, to] : {std::pair{p.sourceWidth, p.destWidth}, std::pair{p.sourceHeight, p.destHeight}}) {
      const TentWeights w(from, to);
      ASSERT_EQ(w.destLength(), to);
      for (int d = 0; d < to; ++d) {
        ASSERT_GE(w.first(d), 0);
        ASSERT_LE(w.first(d) + w.count(d), from);
        std::int32_t sum = 0;
        for (int i = 0; i < w.count(d); ++i) {
          EXPECT_GE(w.taps(d)[i], 0);
          sum += w.taps(d)[i];
        }
        EXPECT_EQ(sum, TentWeights::one) << from << " -> " << to << " at " << d;
      }
    }
  }
}

TEST(ResampleTent, SameSizeWithTightRowsReturnsTheSourceItself) {
  GrayImage source = flatGray(320, 240, 9);
  const GrayImage out = resizeGray(source, 320, 240);
  EXPECT_EQ(out.row(0), source.row(0));
  EXPECT_EQ(out.bounds(), source.bounds());
}

TEST(ResampleTent, SameSizeWithWiderStrideReturnsAnExactCopy) {
  GrayImage wide(336, 240);
  Noise n{7};
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 336; ++x) *wide.at(x, y) = n.next();
  const GrayImage source = wide.sub({0, 0, 320, 240});
  ASSERT_EQ(source.stride(), 336);
  const GrayImage out = resizeGray(source, 320, 240);
  EXPECT_NE(out.row(0), source.row(0));
  EXPECT_EQ(out.stride(), 320);
  EXPECT_EQ(out.bounds(), (Rect{0, 0, 320, 240}));
  EXPECT_EQ(pixelsOf(out), pixelsOf(source));
}

TEST(ResampleTent, SourceWithOffsetBoundsIsReadFromItsOwnCorner) {
  // A crop of a larger image: bounds away from the origin and a stride wider than the crop.
  GrayImage big(50, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) *big.at(x, y) = (x >= 10 && x < 20 && y >= 5 && y < 15) ? 200 : 0;
  const GrayImage out = resizeGray(big.sub({10, 5, 20, 15}), 4, 3);
  EXPECT_EQ(out.bounds(), (Rect{0, 0, 4, 3}));
  for (std::uint8_t v : pixelsOf(out)) EXPECT_EQ(v, 200);
}

struct HandCase {
  const char* name;
  int sourceWidth, sourceHeight;
  std::vector<std::uint8_t> source;
  int destWidth, destHeight;
  std::vector<std::uint8_t> expected;
};

// Shrinking by 2 widens the tent to radius 2: interior weights 1/8, 3/8, 3/8, 1/8; at the
// ends the outside tap is dropped and 3/7, 3/7, 1/7 remain. Growing uses radius 1.
const HandCase handCases[] = {
    {"row 8 to 4", 8, 1, {0, 16, 32, 48, 64, 80, 96, 112}, 4, 1, {11, 40, 72, 101}},
    {"column 8 to 4", 1, 8, {0, 16, 32, 48, 64, 80, 96, 112}, 1, 4, {11, 40, 72, 101}},
    // (0·3 + 16·3 + 32)/7 = 11.4 etc.; every row alike, so the vertical pass is exact.
    {"8x2 to 4x1", 8, 2, {0, 16, 32, 48, 64, 80, 96, 112, 0, 16, 32, 48, 64, 80, 96, 112}, 4, 1, {11, 40, 72, 101}},
    // All four pixels weigh the same: (10 + 20 + 30 + 41) / 4 = 25.25.
    {"2x2 to 1x1", 2, 2, {10, 20, 30, 41}, 1, 1, {25}},
    // Centres at 0.25, 0.75, 1.25, 1.75: 0, 0.75·0 + 0.25·100, 0.25·0 + 0.75·100, 100.
    {"row 2 to 4", 2, 1, {0, 100}, 4, 1, {0, 25, 75, 100}},
    {"4x1 to 1x1", 4, 1, {0, 40, 80, 120}, 1, 1, {60}},
};

TEST(ResampleTent, HandComputedValues) {
  for (const HandCase& c : handCases) {
    GrayImage source(c.sourceWidth, c.sourceHeight);
    for (int y = 0; y < c.sourceHeight; ++y)
      for (int x = 0; x < c.sourceWidth; ++x) *source.at(x, y) = c.source[std::size_t(y * c.sourceWidth + x)];
    EXPECT_EQ(pixelsOf(resizeGray(source, c.destWidth, c.destHeight)), c.expected) << c.name;
  }
}

TEST(ResampleTent, EverySourcePixelContributesWhenShrinking) {
  // An area filter must not skip pixels between output centres, whatever the factor.
  for (auto [from, to] : {std::pair{1000, 10}, std::pair{97, 13}, std::pair{9, 2}}) {
    for (int at = 0; at < from; ++at) {
      GrayImage row(from, 1);
      *row.at(at, 0) = 255;
      int total = 0;
      for (std::uint8_t v : pixelsOf(resizeGray(row, to, 1))) total += v;
      EXPECT_GT(total, 0) << from << " -> " << to << ", impulse at " << at;
    }
  }
}

TEST(ResampleTent, ChannelsAreResampledIndependently) {
  // RGBA bytes: red flat, green a ramp, blue zero, alpha opaque.
  const int w = 6, h = 4;
  std::vector<std::uint8_t> src(std::size_t(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &src[std::size_t((y * w + x) * 4)];
      p[0] = 90, p[1] = std::uint8_t(x * 40), p[2] = 0, p[3] = 255;
    }
  std::vector<std::uint8_t> dst(3 * 2 * 4, 1);
  resampleTent(src.data(), w, h, w * 4, dst.data(), 3, 2, 3 * 4, 4);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(dst[std::size_t(i * 4 + 0)], 90);
    EXPECT_EQ(dst[std::size_t(i * 4 + 2)], 0);
    EXPECT_EQ(dst[std::size_t(i * 4 + 3)], 255);
  }
  // The green ramp keeps its order from left to right.
  EXPECT_LT(dst[1], dst[5]);
  EXPECT_LT(dst[5], dst[9]);
}

// Four-channel resampling: every kernel, on one thread or several, must give the plain
// code's bytes, and the plain code the first implementation's. `vector` says whether the
// vector kernels take the sizes (a height that shrinks or stays, a width that changes, a
// source row at least as wide as a window of taps) or leave them to the plain code.
struct RgbaCase {
  const char* what;
  int sourceWidth, sourceHeight, destWidth, destHeight;
  bool vector;
};

// clang-format off
const RgbaCase rgbaCases[] = {
    {"5K to 4K",                       5120, 2880, 3840, 2160, true},
    {"exactly 2:1",                     640,  360,  320,  180, true},
    {"2:1 to odd sizes",                 66,   34,   33,   17, true},
    {"just below 1",                   1000,  601,  999,  600, true},
    {"one column and row fewer",        257,  129,  256,  128, true},
    {"odd sizes",                       641,  481,  479,  359, true},
    {"6:1",                            1920, 1080,  320,  180, true},
    {"8K rows to 4K",                  7680,   16, 3840,    8, true},
    {"height kept",                     100,   20,   67,   20, true},
    {"height kept, odd widths",         101,    9,   37,    9, true},
    {"wider and shorter",                50,   40,   73,   31, true},
    {"destination width 1",              12,    6,    1,    5, true},
    {"destinations not a whole vector",  23,   19,   17,   13, true},
    {"destination width 9",              13,   11,    9,    8, true},
    {"destination width 15",             31,   17,   15,   16, true},
    {"tiny",                              6,    3,    2,    1, true},
    {"4x4 to 3x3",                        4,    4,    3,    3, true},
    {"odd width padded to a window",      3,    2,    1,    1, true},
    {"source narrower than a window",     5,    3,    2,    1, false},
    {"2x2 to 1x1",                        2,    2,    1,    1, false},
    {"width kept",                       40,   30,   40,   17, false},
    {"taller",                           20,   10,   15,   17, false},
    {"same size",                        17,    5,   17,    5, false},
};
// clang-format on

// Noise with patches of black and white, where a rounding or a saturation would show.
RgbaImage testPicture(int width, int height, std::uint32_t seed) {
  // A crop of a wider picture, so that rows have a gap at their end.
  RgbaImage whole(width + 3, height);
  Noise n{seed};
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = whole.row(y);
    for (int x = 0; x < width + 3; ++x) {
      const bool patch = (x / 5 + y / 3) % 4 == 1;
      const std::uint8_t extreme = (n.word() & 1) ? 255 : 0;
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = patch ? extreme : n.next();
    }
  }
  return whole.sub({0, 0, width, height});
}

// The destination's pixels after `run(dest, stride)`, into rows with a gap at their end that
// must be left as it was.
struct Resampled {
  std::vector<std::uint8_t> bytes;
  bool gapsKept = true;
};

template <class Run>
Resampled resampled(int width, int height, Run run) {
  const std::ptrdiff_t stride = (width + 2) * 4;
  std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * height, 0xA5);
  run(dest.data(), stride);
  Resampled r;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = dest.data() + y * stride;
    r.bytes.insert(r.bytes.end(), row, row + width * 4);
    for (std::ptrdiff_t i = width * 4; i < stride; ++i) r.gapsKept = r.gapsKept && row[i] == 0xA5;
  }
  return r;
}

TEST(ResampleTent, EveryKernelGivesThePlainBytesForFourChannels) {
  const bool vectors = bestResampleKernel() != resampleKernel::plain;
  for (const RgbaCase& c : rgbaCases) {
    const RgbaImage source = testPicture(c.sourceWidth, c.sourceHeight, 11);
    ASSERT_GT(source.stride(), c.sourceWidth * 4);
    auto run = [&](resampleKernel kernel, int threads) {
      return resampled(c.destWidth, c.destHeight, [&](std::uint8_t* dest, std::ptrdiff_t stride) {
        resampleTent(source.row(0), c.sourceWidth, c.sourceHeight, source.stride(), dest, c.destWidth, c.destHeight,
                     stride, 4, kernel, threads);
      });
    };
    const Resampled plain = run(resampleKernel::plain, 1);
    const Resampled first = resampled(c.destWidth, c.destHeight, [&](std::uint8_t* dest, std::ptrdiff_t stride) {
      reference::resampleTent(source.row(0), c.sourceWidth, c.sourceHeight, source.stride(), dest, c.destWidth,
                              c.destHeight, stride, 4);
    });
    ASSERT_EQ(plain.bytes, first.bytes) << c.what;
    EXPECT_TRUE(plain.gapsKept) << c.what;
    for (resampleKernel kernel : {resampleKernel::sse41, resampleKernel::avx2, resampleKernel::automatic})
      for (int threads : {1, 2, 3, 7}) {
        const Resampled r = run(kernel, threads);
        const std::string what =
            std::string(c.what) + ", " + resampleKernelName(kernel) + " on " + std::to_string(threads) + " threads";
        EXPECT_EQ(r.bytes, plain.bytes) << what;
        EXPECT_TRUE(r.gapsKept) << what;
      }
    // The vector kernels run where they should, or the comparisons above would prove nothing.
    bool taken = false;
    const Resampled direct = resampled(c.destWidth, c.destHeight, [&](std::uint8_t* dest, std::ptrdiff_t stride) {
      taken = resample_internal::resampleRgbaRows(source.row(0), c.sourceWidth, c.sourceHeight, source.stride(), dest,
                                                  c.destWidth, c.destHeight, stride, resampleKernel::automatic, 2);
    });
    EXPECT_EQ(taken, c.vector && vectors) << c.what;
    if (taken) {
      EXPECT_EQ(direct.bytes, plain.bytes) << c.what;
    }
  }
}

// A kernel left out of the build would go untested without a failure above.
TEST(ResampleTent, TheBestKernelTheCpuRunsIsBuilt) {
  std::printf("Resampling kernel: %s\n", resampleKernelName(bestResampleKernel()));
#if defined(__x86_64__) || defined(_M_X64)
  const resampleKernel expected = __builtin_cpu_supports("avx2")     ? resampleKernel::avx2
                                  : __builtin_cpu_supports("sse4.1") ? resampleKernel::sse41
                                                                     : resampleKernel::plain;
  EXPECT_EQ(bestResampleKernel(), expected);
#endif
}

TEST(ResampleTent, VectorKernelsClampAndRoundAsThePlainCode) {
  // Flat white and black stay exact; a one-pixel checkerboard lands on halves everywhere.
  const int width = 97, height = 61, destWidth = 71, destHeight = 45;
  for (int pattern = 0; pattern < 3; ++pattern) {
    RgbaImage source(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k)
          source.at(x, y)[k] = pattern == 0 ? 255 : pattern == 1 ? 0 : ((x + y + k) % 2 ? 255 : 0);
    auto run = [&](resampleKernel kernel) {
      return resampled(destWidth, destHeight, [&](std::uint8_t* dest, std::ptrdiff_t stride) {
        resampleTent(source.row(0), width, height, source.stride(), dest, destWidth, destHeight, stride, 4, kernel);
      });
    };
    const Resampled plain = run(resampleKernel::plain);
    if (pattern < 2) {
      for (std::uint8_t v : plain.bytes) ASSERT_EQ(v, pattern == 0 ? 255 : 0);
    }
    for (resampleKernel kernel : {resampleKernel::sse41, resampleKernel::avx2})
      EXPECT_EQ(run(kernel).bytes, plain.bytes) << pattern << " " << resampleKernelName(kernel);
  }
}

TEST(ResampleTent, DegenerateSizes) {
  EXPECT_TRUE(resizeGray(flatGray(4, 4, 3), 0, 5).empty());
  EXPECT_TRUE(resizeGray(flatGray(4, 4, 3), 5, -1).empty());
  const GrayImage fromNothing = resizeGray(GrayImage{}, 3, 2);
  EXPECT_EQ(fromNothing.bounds(), (Rect{0, 0, 3, 2}));
  for (std::uint8_t v : pixelsOf(fromNothing)) EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace scrollcap
