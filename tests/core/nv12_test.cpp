/*
 * Checks the conversion of RGBA frames to NV12, the video size chosen for a frame and the text of
 * the elapsed time. A slow reference computes each output byte straight from the formulas, and the
 * kernels that can run here must match it exactly, on random frames and on extreme ones. A last
 * check on the kernels holds the list of those compared against what the CPU supports, so that a
 * skipped one does not pass unnoticed.
 */
#include "core/video/nv12.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace scrollcap {
namespace {

using namespace std::chrono_literals;

// The formulas as written, pixel by pixel: what every kernel must give.
std::vector<std::uint8_t> referenceNV12(const RgbaImage& frame, int width, int height) {
  // One byte of luma per pixel, then half as many bytes of Cb and Cr in turn, one pair for each 2
  // × 2 block. Width and height must be even, since the chroma loop reads one pixel right of and
  // below each block's corner.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3 / 2);
  // Coordinates count from the frame's own origin, which is not (0, 0) for a sub-image.
  auto px = [&](int x, int y) { return frame.at(frame.bounds().x0 + x, frame.bounds().y0 + y); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[y * width + x] = videoLuma(px(x, y)[0], px(x, y)[1], px(x, y)[2]);
  for (int r = 0; r < height; r += 2)
    for (int c = 0; c < width; c += 2) {
      int s[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) s[k] = px(c, r)[k] + px(c + 1, r)[k] + px(c, r + 1)[k] + px(c + 1, r + 1)[k];
      // The sums cover four pixels and are not averaged first, so the shift by 10 divides by 4 and
      // 256 at once, and 512 rounds. Pure red sums to 1020: (-38 × 1020 + 512) >> 10 is -38, as
      // the shift rounds down, and Cb is 90.
      const int cb = ((112 * s[2] - 38 * s[0] - 74 * s[1] + 512) >> 10) + 128;
      const int cr = ((112 * s[0] - 94 * s[1] - 18 * s[2] + 512) >> 10) + 128;
      out[width * height + (r / 2) * width + c] = static_cast<std::uint8_t>(cb);
      out[width * height + (r / 2) * width + c + 1] = static_cast<std::uint8_t>(cr);
    }
  return out;
}

const nv12Kernel kernels[] = {nv12Kernel::plain, nv12Kernel::ssse3, nv12Kernel::avx2, nv12Kernel::automatic};

// Judges by the best kernel: where that is AVX2, SSSE3 counts as available too. The plain and
// automatic ones can run anywhere.
bool available(nv12Kernel k) {
  if (k == nv12Kernel::avx2) return bestNv12Kernel() == nv12Kernel::avx2;
  if (k == nv12Kernel::ssse3) return bestNv12Kernel() != nv12Kernel::plain;
  return true;
}

TEST(NV12, PureColoursGiveTheirLimitedRangeValues) {
  struct Case {
    const char* label;
    std::uint8_t r, g, b;
    int y, cb, cr;
  };
  for (const Case& c : {Case{"white", 255, 255, 255, 235, 128, 128}, Case{"black", 0, 0, 0, 16, 128, 128},
                        Case{"red", 255, 0, 0, 82, 90, 240}}) {
    RgbaImage frame(2, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        std::uint8_t* p = frame.at(x, y);
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 17;  // alpha plays no part
      }
    for (nv12Kernel k : kernels) {
      if (!available(k)) continue;
      // Filled with a value that none of the expected bytes has, so a byte left unwritten shows.
      std::vector<std::uint8_t> out(6, 0xEE);
      rgbaToNV12(out, frame, {2, 2}, k);
      EXPECT_EQ(out, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.y),
                                                static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.y),
                                                static_cast<std::uint8_t>(c.cb), static_cast<std::uint8_t>(c.cr)}))
          << c.label << " " << nv12KernelName(k);
    }
  }
}

TEST(NV12, EveryKernelMatchesTheFormulasOnRandomFrames) {
  // The fixed seed gives the same frames on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Widths around the 16- and 32-pixel steps, and a frame that is a sub-image with a
  // wider stride than its width (a window cut from a larger grab).
  for (auto [width, height] : {std::pair{2, 2}, {30, 4}, {32, 2}, {34, 6}, {66, 10}, {100, 8}, {640, 48}}) {
    RgbaImage whole(width + 6, height + 3);
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width() * 4; ++x) whole.row(y)[x] = static_cast<std::uint8_t>(random());
    // Starts at column 3 and row 1 of a picture 6 pixels wider, so a kernel that takes the width
    // for the stride, or starts at the parent's corner, reads the wrong pixels.
    const RgbaImage frame = whole.sub({3, 1, 3 + width, 1 + height});
    const auto want = referenceNV12(frame, width, height);
    for (nv12Kernel k : kernels) {
      if (!available(k)) continue;
      std::vector<std::uint8_t> out(want.size(), 0xEE);
      rgbaToNV12(out, frame, {width, height}, k);
      EXPECT_EQ(out, want) << width << "×" << height << " " << nv12KernelName(k);
    }
  }
  // Extremes in every channel, where a rounding or a saturation would show.
  RgbaImage edges(64, 4);
  // Red alternates every pixel, green every two and blue every four, flipped from row to row, so
  // eight neighbours show all the combinations of 0 and 255.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x)
      for (int k = 0; k < 4; ++k) edges.at(x, y)[k] = ((x >> k) ^ y) & 1 ? 255 : 0;
  const auto want = referenceNV12(edges, 64, 4);
  for (nv12Kernel k : kernels) {
    if (!available(k)) continue;
    std::vector<std::uint8_t> out(want.size());
    rgbaToNV12(out, edges, {64, 4}, k);
    EXPECT_EQ(out, want) << nv12KernelName(k);
  }
}

// The equivalence tests above skip the kernels this build cannot run here; one left out of
// the build would go untested without a failure, so what ran is held against the CPU.
TEST(NV12, EveryKernelTheCpuRunsIsCompared) {
  std::string names;
  // Automatic is left out because it stands for a choice among the others. The names follow the
  // order of the kernels array, and the expected text below is built in that order.
  for (nv12Kernel k : kernels)
    if (k != nv12Kernel::automatic && available(k)) names += std::string(" ") + nv12KernelName(k);
  std::printf("NV12 kernels compared:%s\n", names.c_str());
#if defined(__x86_64__) || defined(_M_X64)
  std::string expected = " plain";
  if (__builtin_cpu_supports("ssse3")) expected += " ssse3";
  if (__builtin_cpu_supports("avx2")) expected += " avx2";
  EXPECT_EQ(names, expected);
#else
  EXPECT_EQ(names, " plain");
#endif
}

// The result fits in 3840 × 2160, keeps the proportions and has even sides, as the chroma blocks
// need. 2560 × 4000 is scaled by 0.54 to 1382.4 × 2160 and the width becomes 1382; small frames
// are not enlarged.
TEST(NV12, OutputSize) {
  struct Case {
    Point source, output;
  };
  for (const Case& c :
       {Case{{1920, 1080}, {1920, 1080}}, Case{{7680, 2160}, {3840, 1080}}, Case{{5120, 1440}, {3840, 1080}},
        Case{{2560, 4000}, {1382, 2160}}, Case{{1001, 701}, {1000, 700}}, Case{{33, 33}, {32, 32}},
        Case{{31, 40}, {30, 40}}, Case{{3840, 2160}, {3840, 2160}}, Case{{3841, 2161}, {3840, 2160}}}) {
    EXPECT_EQ(videoSize(c.source), c.output) << c.source.x << "×" << c.source.y;
  }
}

// Parts of a second are cut off, not rounded, so 59.999 s is still 00:59. Minutes run on past 60
// without an hours field.
TEST(NV12, ElapsedTimeText) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    const char* text;
  };
  for (const Case& c : {Case{0s, "00:00"}, Case{999ms, "00:00"}, Case{7s, "00:07"}, Case{59s + 999ms, "00:59"},
                        Case{60s, "01:00"}, Case{300s, "05:00"}, Case{61min + 5s, "61:05"}}) {
    EXPECT_EQ(videoTime(c.elapsed), c.text);
  }
}

}  // namespace
}  // namespace scrollcap
