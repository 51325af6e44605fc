// Our PNG encoder against libpng at its defaults, on a long screenshot-like page built here:
// white background, rows of dark anti-aliased glyphs, coloured bars and a photo-like block.
// Prints the speed and size ratios as `figure:` lines at the end. Other work on the machine
// comes and goes, so the ratio comes from runs of the two taken in turn, not from the
// separate benchmarks: each pair sees about the same load.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/image/png.h"
#include "core/image/png_encoder.h"

namespace {

using scrollcap::RgbaImage;
namespace pi = scrollcap::png_internal;

constexpr int kWidth = 1920;
constexpr int kHeight = 10800;
constexpr int kIterations = 3;
constexpr int kPairs = 7;

struct Rng {
  std::uint32_t s = 12345;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int below(int n) { return int(next() % std::uint32_t(n)); }
};

void put(const RgbaImage& im, int x, int y, int r, int g, int b) {
  std::uint8_t* p = im.at(x, y);
  p[0] = std::uint8_t(r);
  p[1] = std::uint8_t(g);
  p[2] = std::uint8_t(b);
  p[3] = 255;
}

void bar(const RgbaImage& im, int x0, int y0, int x1, int y1, int r, int g, int b) {
  for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x) put(im, x, y, r, g, b);
}

RgbaImage makePage() {
  RgbaImage im(kWidth, kHeight);
  std::memset(im.row(0), 255, std::size_t(kWidth) * kHeight * 4);
  Rng rng;

  // Glyphs: 9 x 15 coverage maps with soft edges, like sub-pixel-free anti-aliased text.
  constexpr int gw = 9, gh = 15, glyphs = 80;
  std::vector<std::uint8_t> atlas(glyphs * gw * gh, 0);
  for (int g = 0; g < glyphs; ++g) {
    std::uint8_t* a = &atlas[g * gw * gh];
    const int strokes = 2 + rng.below(3);
    for (int s = 0; s < strokes; ++s) {
      const bool vertical = rng.below(2);
      const int at = vertical ? 1 + rng.below(gw - 2) : 2 + rng.below(gh - 3);
      const int from = rng.below(4), to = (vertical ? gh : gw) - rng.below(3);
      for (int t = from; t < to; ++t) {
        const int x = vertical ? at : t, y = vertical ? t : at;
        a[y * gw + x] = 255;
        if (vertical && x + 1 < gw) a[y * gw + x + 1] = std::max<std::uint8_t>(a[y * gw + x + 1], 90);
        if (!vertical && y + 1 < gh) a[(y + 1) * gw + x] = std::max<std::uint8_t>(a[(y + 1) * gw + x], 90);
      }
    }
  }

  int y = 0;
  while (y < kHeight) {
    const int kind = rng.below(10);
    if (kind == 0) {
      // A coloured header bar with a light title on it.
      const int h = 40 + rng.below(30), r = rng.below(200), g = rng.below(200), b = 55 + rng.below(200);
      bar(im, 0, y, kWidth, y + h, r, g, b);
      y += h + 20;
    } else if (kind == 1) {
      // A photo: smooth colour gradients with sensor noise.
      const int h = 300 + rng.below(300), x0 = 100 + rng.below(400), w = 600 + rng.below(700);
      for (int py = y; py < std::min(kHeight, y + h); ++py)
        for (int px = x0; px < std::min(kWidth, x0 + w); ++px) {
          const int u = px - x0, v = py - y, n = rng.below(9) - 4;
          put(im, px, py, std::clamp(40 + u * 180 / w + n, 0, 255), std::clamp(90 + v * 120 / h + n, 0, 255),
              std::clamp(200 - (u + v) * 150 / (w + h) + n, 0, 255));
        }
      y += h + 30;
    } else {
      // A paragraph: lines of words in dark grey, a side bar in a soft colour.
      const int lines = 3 + rng.below(12);
      bar(im, 40, y, 52, y + lines * 24, 220, 230, 245);
      for (int l = 0; l < lines && y < kHeight; ++l, y += 24) {
        int x = 80;
        const int right = kWidth - 80 - rng.below(l + 1 == lines ? 1200 : 120);
        while (x < right) {
          const int letters = 1 + rng.below(9);
          for (int c = 0; c < letters && x + gw < right; ++c, x += gw) {
            const std::uint8_t* a = &atlas[rng.below(glyphs) * gw * gh];
            for (int gy = 0; gy < gh && y + 4 + gy < kHeight; ++gy)
              for (int gx = 0; gx < gw; ++gx)
                if (const int cov = a[gy * gw + gx]) {
                  const int v = 255 - cov * (255 - 34) / 255;
                  put(im, x + gx, y + 4 + gy, v, v, v);
                }
          }
          x += 6;
        }
      }
      y += 18;
    }
  }
  return im;
}

const RgbaImage& page() {
  static const RgbaImage im = makePage();
  return im;
}

struct Figures {
  std::vector<double> ms;
  std::size_t bytes = 0;
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  }
};
Figures ours, libpng;
std::vector<double> pairRatios;

// One encoding, timed; false when it failed.
template <class F>
bool timeOnce(Figures& figures, F encode) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t bytes = encode();
  figures.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  figures.bytes = bytes;
  return bytes != 0;
}

template <class F>
void timed(benchmark::State& state, Figures& figures, F encode) {
  for (auto _ : state)
    if (!timeOnce(figures, encode)) return state.SkipWithError("encoding failed");
  const double raw = double(kWidth) * kHeight * 4;
  state.counters["MB/s"] = benchmark::Counter(raw * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["size%"] = 100.0 * double(figures.bytes) / raw;
}

std::size_t encodeOurs(const RgbaImage& im) {
  auto png = scrollcap::encodePngBytes(im);
  return png ? png->size() : 0;
}

void BM_Scrollcap(benchmark::State& state) {
  const RgbaImage& im = page();
  timed(state, ours, [&] { return encodeOurs(im); });
}

void writeToVector(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void flushNothing(png_structp) {}

std::size_t encodeLibpng(const RgbaImage& im) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) return 0;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, writeToVector, flushNothing);
  png_set_IHDR(png, info, im.width(), im.height(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < im.height(); ++y) png_write_row(png, im.row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

void BM_Libpng(benchmark::State& state) {
  const RgbaImage& im = page();
  timed(state, libpng, [&] { return encodeLibpng(im); });
}

void BM_Interleaved(benchmark::State& state) {
  const RgbaImage& im = page();
  Figures a, b;
  for (auto _ : state) {
    if (!timeOnce(b, [&] { return encodeLibpng(im); }) || !timeOnce(a, [&] { return encodeOurs(im); }))
      return state.SkipWithError("encoding failed");
    pairRatios.push_back(b.ms.back() / a.ms.back());
  }
  state.counters["speedup"] = b.median() / a.median();
}

// The filter pass alone, per kernel, into one reused band.
void BM_FilterPass(benchmark::State& state) {
  const auto kernel = pi::FilterKernel(state.range(0));
  const auto available = pi::availableKernels();
  if (std::find(available.begin(), available.end(), kernel) == available.end())
    return state.SkipWithError("kernel not available on this CPU");
  state.SetLabel(pi::kernelName(kernel));
  const RgbaImage& im = page();
  const std::size_t rowBytes = std::size_t(im.width()) * 4;
  std::vector<std::uint8_t> zeros(rowBytes, 0), out((rowBytes + 1) * 8);
  for (auto _ : state) {
    for (int y = 0; y < im.height(); ++y)
      pi::filterRow(kernel, y ? im.row(y - 1) : zeros.data(), im.row(y), rowBytes, &out[(y % 8) * (rowBytes + 1)]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(rowBytes) * im.height());
}

// The check that the image decodes back is not timed.
bool verify() {
  auto png = scrollcap::encodePngBytes(page());
  if (!png) return false;
  auto back = scrollcap::decodePng(*png);
  return back && back->width() == kWidth && back->height() == kHeight &&
         std::memcmp(back->row(0), page().row(0), std::size_t(kWidth) * kHeight * 4) == 0;
}

}  // namespace

BENCHMARK(BM_Libpng)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scrollcap)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Interleaved)->Iterations(kPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterPass)
    ->Arg(int(pi::FilterKernel::plain))
    ->Arg(int(pi::FilterKernel::sse2))
    ->Arg(int(pi::FilterKernel::avx2))
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!verify()) {
    std::fprintf(stderr, "png_bench: our PNG of the page does not decode back to it\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (ours.ms.empty() || libpng.ms.empty() || pairRatios.empty()) return 0;
  std::sort(pairRatios.begin(), pairRatios.end());
  const double speedup = pairRatios[pairRatios.size() / 2];
  std::printf("png: %dx%d page, medians: ours %.1f ms, %zu bytes; libpng %.1f ms, %zu bytes\n", kWidth, kHeight,
              ours.median(), ours.bytes, libpng.median(), libpng.bytes);
  std::printf("png: speedup in %zu interleaved pairs: min %.2f, median %.2f, max %.2f\n", pairRatios.size(),
              pairRatios.front(), speedup, pairRatios.back());
  std::printf("png: filter kernel %s, %u hardware threads\n", pi::kernelName(pi::bestKernel()),
              std::thread::hardware_concurrency());
  std::printf("figure: png_speedup_vs_libpng %.2f\n", speedup);
  std::printf("figure: png_size_vs_libpng %.3f\n", double(ours.bytes) / double(libpng.bytes));
  return 0;
}
