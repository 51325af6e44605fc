// Our RGBA to NV12 conversion against libyuv's ABGRToNV12 (libyuv's ABGR is R, G, B, A in
// memory, as our frames are) on a 3840 × 2160 screen-like frame. libyuv's chroma rounds
// differently (it is sometimes one lower), so it is the speed baseline only. The ratio is
// the median of runs taken in turn, so that both see about the same load.
//
// A build without libyuv (the Windows one) times only our conversion and prints an
// `against:` line, which scripts/bench sets against libyuv's time from the native run.
#if SCROLLCAP_BENCH_BASELINES
#include <libyuv.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/image/resample.h"
#include "core/video/nv12.h"
#include "harness.h"

namespace {

using scrollcap::RgbaImage;

constexpr int kWidth = 3840, kHeight = 2160, kPairs = 31;

RgbaImage makeFrame() {
  RgbaImage frame(kWidth, kHeight);
  std::uint32_t s = 99;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = frame.at(x, y);
      s = s * 1664525u + 1013904223u;
      const bool text = (y / 18) % 3 != 2 && ((x / 7 + y / 18) % 5) != 0 && (s >> 29) != 0;
      p[0] = static_cast<std::uint8_t>(text ? 30 + (s >> 26) : 240 - x / 40);
      p[1] = static_cast<std::uint8_t>(text ? 30 + (s >> 27) : 250 - y / 20);
      p[2] = static_cast<std::uint8_t>(text ? 40 : 230 + (x ^ y) % 20);
      p[3] = 255;
    }
  return frame;
}

using bench::median;
using bench::timeMs;

}  // namespace

int main(int argc, char** argv) {
  const bool interleaved = bench::interleaved(argc, argv);
  const RgbaImage frame = makeFrame();
  const std::size_t lumaBytes = std::size_t(kWidth) * kHeight;
  // Both outputs on cache-line boundaries, as the recorder allocates its buffer.
  const bench::AlignedBytes oursStorage = bench::alignedBytes(lumaBytes * 3 / 2);
  const bench::AlignedBytes theirsStorage = bench::alignedBytes(lumaBytes * 3 / 2);
  std::span<std::uint8_t> ours(oursStorage.get(), lumaBytes * 3 / 2), theirs(theirsStorage.get(), lumaBytes * 3 / 2);
  auto convertOurs = [&](scrollcap::nv12Kernel k) { scrollcap::rgbaToNV12(ours, frame, {kWidth, kHeight}, k); };
#if SCROLLCAP_BENCH_BASELINES
  auto convertLibyuv = [&] {
    libyuv::ABGRToNV12(frame.row(0), int(frame.stride()), theirs.data(), kWidth, theirs.data() + lumaBytes, kWidth,
                       kWidth, kHeight);
  };
#endif

  // Every kernel must give the plain loop's bytes before any is timed.
  std::vector<std::uint8_t> plain(ours.size());
  scrollcap::rgbaToNV12(plain, frame, {kWidth, kHeight}, scrollcap::nv12Kernel::plain);
  convertOurs(scrollcap::nv12Kernel::automatic);
  if (!std::equal(ours.begin(), ours.end(), plain.begin())) {
    std::fprintf(stderr, "nv12_bench: the %s kernel differs from the plain loop\n",
                 scrollcap::nv12KernelName(scrollcap::nv12Kernel::automatic));
    return 1;
  }
#if SCROLLCAP_BENCH_BASELINES
  convertLibyuv();
  const bool lumaAgrees = std::equal(theirs.begin(), theirs.begin() + lumaBytes, ours.begin());
#endif

  std::vector<double> ratios, oursMs, libyuvMs;
  if (interleaved) {
    // One round of the series scripts/bench runs: libyuv natively, ours in the Windows build.
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) {
#if SCROLLCAP_BENCH_BASELINES
      ms.push_back(timeMs(convertLibyuv));
#else
      ms.push_back(timeMs([&] { convertOurs(scrollcap::nv12Kernel::automatic); }));
#endif
    }
#if SCROLLCAP_BENCH_BASELINES
    bench::baseline("libyuv_nv12_ms", median(ms));
#else
    bench::against("nv12_speedup_vs_libyuv", "libyuv_nv12_ms", median(ms),
                   std::string("kernel ") + scrollcap::nv12KernelName(scrollcap::nv12Kernel::automatic));
#endif
    return 0;
  }
  for (int i = 0; i < kPairs; ++i) {
    const double a = timeMs([&] { convertOurs(scrollcap::nv12Kernel::automatic); });
    oursMs.push_back(a);
#if SCROLLCAP_BENCH_BASELINES
    const double b = timeMs(convertLibyuv);
    libyuvMs.push_back(b);
    ratios.push_back(b / a);
#endif
  }
  std::printf("nv12: %dx%d frame, one thread, %d pairs\n", kWidth, kHeight, kPairs);
  for (auto k : {scrollcap::nv12Kernel::plain, scrollcap::nv12Kernel::ssse3, scrollcap::nv12Kernel::avx2}) {
    if (k == scrollcap::nv12Kernel::avx2 && scrollcap::bestNv12Kernel() != k) continue;
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) ms.push_back(timeMs([&] { convertOurs(k); }));
    std::printf("nv12: kernel %-6s median %.2f ms\n", scrollcap::nv12KernelName(k), median(ms));
  }
#if !SCROLLCAP_BENCH_BASELINES
  std::printf("nv12: ours (%s) median %.2f ms\n", scrollcap::nv12KernelName(scrollcap::nv12Kernel::automatic),
              median(oursMs));
  bench::against("nv12_speedup_vs_libyuv", "libyuv_nv12_ms", median(oursMs),
                 std::string("kernel ") + scrollcap::nv12KernelName(scrollcap::nv12Kernel::automatic));
#else
  std::printf("nv12: ours (%s) median %.2f ms, libyuv median %.2f ms; libyuv's luma %s ours\n",
              scrollcap::nv12KernelName(scrollcap::nv12Kernel::automatic), median(oursMs), median(libyuvMs),
              lumaAgrees ? "equals" : "differs from");
  bench::baseline("libyuv_nv12_ms", median(libyuvMs));
  std::printf("figure: nv12_speedup_vs_libyuv %.2f\n", median(ratios));

  // A 5K frame is scaled to 3840 × 2160 before the conversion: our tent resampler against
  // libyuv's bilinear ARGB scaler (the byte order does not matter to either), both on one
  // thread, and ours again on the two threads the recorder gives it.
  using scrollcap::resampleKernel;
  const int bigW = 5120, bigH = 2880;
  RgbaImage big(bigW, bigH);
  for (int y = 0; y < bigH; ++y)
    for (int x = 0; x < bigW; ++x) std::memcpy(big.at(x, y), frame.at(x * kWidth / bigW, y * kHeight / bigH), 4);
  RgbaImage scaledOurs(kWidth, kHeight), scaledTheirs(kWidth, kHeight), scaledPlain(kWidth, kHeight);
  auto scale = [&](RgbaImage& out, resampleKernel k, int threads) {
    scrollcap::resampleTent(big.row(0), bigW, bigH, big.stride(), out.row(0), kWidth, kHeight, out.stride(), 4, k,
                            threads);
  };
  auto sameBytes = [](const RgbaImage& a, const RgbaImage& b) {
    for (int y = 0; y < a.height(); ++y)
      if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4) != 0) return false;
    return true;
  };
  // Every kernel must give the plain code's bytes before any is timed.
  scale(scaledPlain, resampleKernel::plain, 1);
  for (auto k : {resampleKernel::sse41, resampleKernel::avx2, resampleKernel::automatic})
    for (int threads : {1, 2}) {
      scale(scaledOurs, k, threads);
      if (!sameBytes(scaledOurs, scaledPlain)) {
        std::fprintf(stderr, "nv12_bench: the %s scaling on %d threads differs from the plain code\n",
                     scrollcap::resampleKernelName(k), threads);
        return 1;
      }
    }
  std::vector<double> scaleRatios, scaleRatios2, scaleOurs, scaleOurs2, scaleTheirs;
  for (int i = 0; i < 15; ++i) {
    const double a = timeMs([&] { scale(scaledOurs, resampleKernel::automatic, 1); });
    const double b = timeMs([&] {
      libyuv::ARGBScale(big.row(0), int(big.stride()), bigW, bigH, scaledTheirs.row(0), int(scaledTheirs.stride()),
                        kWidth, kHeight, libyuv::kFilterBilinear);
    });
    const double c = timeMs([&] { scale(scaledOurs, resampleKernel::automatic, 2); });
    scaleOurs.push_back(a);
    scaleTheirs.push_back(b);
    scaleOurs2.push_back(c);
    scaleRatios.push_back(b / a);
    scaleRatios2.push_back(b / c);
  }
  for (auto k : {resampleKernel::plain, resampleKernel::sse41, resampleKernel::avx2}) {
    if (k == resampleKernel::avx2 && scrollcap::bestResampleKernel() != k) continue;
    if (k == resampleKernel::sse41 && scrollcap::bestResampleKernel() == resampleKernel::plain) continue;
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) ms.push_back(timeMs([&] { scale(scaledOurs, k, 1); }));
    std::printf("scale: kernel %-6s one thread median %.2f ms\n", scrollcap::resampleKernelName(k), median(ms));
  }
  std::printf(
      "scale: %dx%d to %dx%d, ours (%s) median %.2f ms on one thread, %.2f ms on two; libyuv bilinear median "
      "%.2f ms\n",
      bigW, bigH, kWidth, kHeight, scrollcap::resampleKernelName(resampleKernel::automatic), median(scaleOurs),
      median(scaleOurs2), median(scaleTheirs));
  std::printf("figure: video_scale_5k_ms %.2f\n", median(scaleOurs));
  std::printf("figure: video_scale_speedup_vs_libyuv %.2f\n", median(scaleRatios));
  std::printf("figure: video_scale_5k_2t_ms %.2f\n", median(scaleOurs2));
  std::printf("figure: video_scale_2t_speedup_vs_libyuv %.2f\n", median(scaleRatios2));
#endif
  return 0;
}
