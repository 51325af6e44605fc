// The long-screenshot engine on full-HD frames of a text page: the scroll loop's work per
// new frame, the overlap search per pair, and stitching 60 frames. Medians are printed as
// `figure:` lines at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/scrollcap/frame_analysis.h"
#include "core/scrollcap/overlap.h"
#include "core/scrollcap/stitch.h"
#include "scroll_fixture.h"

namespace {

using namespace scrollcap;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 60, kStep = 400;
constexpr int kHeader = 64, kFooter = 28;

struct Samples {
  std::vector<double> ms;
  double median() {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};
Samples perFrame, perPair, matchFrames, stitch60, copy60;

template <class F>
void timeInto(Samples& s, F&& f) {
  const auto start = Clock::now();
  f();
  s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// A browser-like window: toolbar, 60 viewports of one long page, status bar.
const std::vector<RgbaImage>& frames() {
  static const std::vector<RgbaImage> all = [] {
    RgbaImage header(kWidth, kHeader), footer(kWidth, kFooter), page(kWidth, kHeight + kStep * kFrames);
    testing::drawText(header, 0, kHeader, 1);
    testing::fillRows(header, kHeader - 2, kHeader, 120);
    testing::drawText(footer, 0, kFooter, 2);
    testing::drawText(page, 0, page.height(), 3);
    std::vector<int> offsets;
    for (int k = 0; k < kFrames; ++k) offsets.push_back(k * kStep);
    return testing::windowFrames(header, page, footer, kHeight - kHeader - kFooter, offsets);
  }();
  return all;
}

void BM_ScrollFrame(benchmark::State& state) {
  const auto& f = frames();
  std::vector<comparisonView> history{dedupeView(f[0])};
  std::size_t k = 1;
  for (auto _ : state) {
    const RgbaImage& previous = f[k - 1];
    const RgbaImage& current = f[k];
    timeInto(perFrame, [&] {
      comparisonView view = dedupeView(current);
      benchmark::DoNotOptimize(repeatedCapture(history, view));
      benchmark::DoNotOptimize(tinyUninformativeScroll(previous, current));
      history.push_back(std::move(view));
      if (history.size() > 4) history.erase(history.begin());
    });
    k = k + 1 < f.size() ? k + 1 : 1;
  }
}

void BM_OverlapPair(benchmark::State& state) {
  const auto& f = frames();
  std::size_t k = 1;
  for (auto _ : state) {
    matchFrame a, b;
    timeInto(matchFrames, [&] { a = makeMatchFrame(f[k - 1]); });
    b = makeMatchFrame(f[k]);
    timeInto(perPair, [&] { benchmark::DoNotOptimize(findLegacyOverlap(a, b)); });
    k = k + 1 < f.size() ? k + 1 : 1;
  }
}

void BM_Stitch60(benchmark::State& state) {
  const auto& f = frames();
  std::size_t bytes = 0;
  for (auto _ : state) {
    timeInto(stitch60, [&] {
      auto result = stitchFrames(f);
      if (result) bytes = static_cast<std::size_t>(result->width()) * result->height() * 4;
      benchmark::DoNotOptimize(result);
    });
  }
  // The floor: copying that many bytes into fresh memory once.
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> source(bytes, 1);
    timeInto(copy60, [&] {
      std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[bytes]);
      std::memcpy(out.get(), source.data(), bytes);
      benchmark::DoNotOptimize(out.get());
    });
  }
}

}  // namespace

BENCHMARK(BM_ScrollFrame)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlapPair)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stitch60)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  frames();  // build the page before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double frame = perFrame.median(), pair = perPair.median(), match = matchFrames.median();
  const double stitch = stitch60.median(), copy = copy60.median();
  std::printf("scrollcap: %dx%d frames; per new frame (dedupeView + repeatedCapture + tinyUninformativeScroll) %.2f ms\n",
              kWidth, kHeight, frame);
  std::printf("scrollcap: findLegacyOverlap %.2f ms per pair (makeMatchFrame %.2f ms per frame)\n", pair, match);
  std::printf("scrollcap: stitchFrames of %d frames %.1f ms, %.1f times a plain copy of its output (%.1f ms)\n",
              kFrames, stitch, copy > 0 ? stitch / copy : 0.0, copy);
  std::printf("figure: scroll_frame_ms %.2f\n", frame);
  std::printf("figure: overlap_pair_ms %.2f\n", pair);
  std::printf("figure: stitch60_ms %.1f\n", stitch);
  return 0;
}
