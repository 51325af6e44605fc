// Our PNG encoder against libpng at its defaults, on long screenshot-like pages built here:
// a column of text drawn the way Windows draws it (anti-aliased with coloured sub-pixel
// fringes, proportional glyphs at any third of a pixel, some of it in link blue), coloured
// bars and photo-like blocks; libpng packs the page to 8–9 % of its raw size, as it does
// real screenshots of text. Other work on the machine comes and goes, so each ratio comes
// from runs taken in turn, not from separate series: each pair sees about the same load.
//
// A build without libpng (the Windows one) times only our encoder and prints `against:`
// lines, which scripts/bench sets against libpng's times from the native run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if SCROLLCAP_BENCH_BASELINES
#include <png.h>
#endif

#include "core/image/png.h"
#include "core/image/png_encoder.h"
#include "harness.h"
#include "text_page.h"

namespace {

using scrollcap::RgbaImage;
namespace pi = scrollcap::png_internal;

constexpr int kWidth = 1920;

std::size_t encodeOurs(const RgbaImage& im, unsigned threads) {
  scrollcap::MemoryStream out;
  out.bytes().reserve(std::size_t(im.width()) * im.height() / 2 + 1024);
  if (!pi::encodePng(im, out, {.threads = threads})) return 0;
  return out.bytes().size();
}

#if SCROLLCAP_BENCH_BASELINES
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
#endif

// Not timed: our file of the page must decode back to it exactly.
bool decodesBack(const RgbaImage& im) {
  auto png = scrollcap::encodePngBytes(im);
  if (!png) return false;
  auto back = scrollcap::decodePng(*png);
  return back && back->width() == im.width() && back->height() == im.height() &&
         std::memcmp(back->row(0), im.row(0), std::size_t(im.width()) * im.height() * 4) == 0;
}

struct Page {
  const char* label;
  const char* suffix;  // of the figure names
  int height;
  int pairs;
  bool oneThread;  // also time our encoder on one thread
};

// One page: our encoder on as many threads as it takes (and on one), and libpng, in turn.
bool runPage(const Page& page) {
  const RgbaImage im = bench::textPage(page.height);
  if (!decodesBack(im)) {
    std::fprintf(stderr, "png_bench: our PNG of the %s does not decode back to it\n", page.label);
    return false;
  }
  const double raw = double(kWidth) * page.height * 4;
  std::vector<double> oursMs, oneMs, libpngMs, ratios, oneRatios;
  std::size_t oursBytes = 0, oneBytes = 0, libpngBytes = 0;
  for (int i = 0; i < page.pairs; ++i) {
#if SCROLLCAP_BENCH_BASELINES
    libpngMs.push_back(bench::timeMs([&] { libpngBytes = encodeLibpng(im); }));
#endif
    oursMs.push_back(bench::timeMs([&] { oursBytes = encodeOurs(im, 0); }));
    if (page.oneThread) oneMs.push_back(bench::timeMs([&] { oneBytes = encodeOurs(im, 1); }));
    if (!libpngMs.empty()) {
      ratios.push_back(libpngMs.back() / oursMs.back());
      if (page.oneThread) oneRatios.push_back(libpngMs.back() / oneMs.back());
    }
  }
  if (!oursBytes || (page.oneThread && oneBytes != oursBytes) || (!libpngMs.empty() && !libpngBytes)) {
    std::fprintf(stderr, "png_bench: an encoding of the %s failed\n", page.label);
    return false;
  }
  const std::string suffix = page.suffix;
  std::printf("png: %s, %dx%d, %d runs: ours %.1f ms (%u hardware threads), %zu bytes, %.2f %% of raw\n", page.label,
              kWidth, page.height, page.pairs, bench::median(oursMs), std::thread::hardware_concurrency(), oursBytes,
              100.0 * double(oursBytes) / raw);
  if (page.oneThread) std::printf("png: %s: ours on one thread %.1f ms\n", page.label, bench::median(oneMs));
  if (libpngMs.empty()) {
    const std::string kernel = std::string("filter kernel ") + pi::kernelName(pi::bestKernel());
    bench::against(("png_speedup_vs_libpng" + suffix).c_str(), ("libpng" + suffix + "_ms").c_str(),
                   bench::median(oursMs), kernel + ", threads as the CPU has");
    if (page.oneThread)
      bench::against(("png_speedup_vs_libpng" + suffix + "_1thread").c_str(), ("libpng" + suffix + "_ms").c_str(),
                     bench::median(oneMs), kernel + ", one thread");
    return true;
  }
  std::printf("png: %s: libpng %.1f ms, %zu bytes, %.2f %% of raw\n", page.label, bench::median(libpngMs), libpngBytes,
              100.0 * double(libpngBytes) / raw);
  std::printf("png: %s: speedup in %zu interleaved pairs: min %.2f, median %.2f, max %.2f\n", page.label, ratios.size(),
              *std::min_element(ratios.begin(), ratios.end()), bench::median(ratios),
              *std::max_element(ratios.begin(), ratios.end()));
  bench::baseline(("libpng" + suffix + "_ms").c_str(), bench::median(libpngMs));
  bench::figure(("png_speedup_vs_libpng" + suffix).c_str(), bench::median(ratios));
  bench::figure(("png_size_vs_libpng" + suffix).c_str(), double(oursBytes) / double(libpngBytes), 3);
  bench::figure(("png_libpng_size_percent" + suffix).c_str(), 100.0 * double(libpngBytes) / raw);
  if (page.oneThread) bench::figure(("png_speedup_vs_libpng" + suffix + "_1thread").c_str(), bench::median(oneRatios));
  return true;
}

// The filter pass alone, per kernel, into one reused band.
void filterPass(int height) {
  const RgbaImage im = bench::textPage(height);
  const std::size_t rowBytes = std::size_t(im.width()) * 4;
  std::vector<std::uint8_t> zeros(rowBytes, 0), out((rowBytes + 1) * 8);
  for (const pi::FilterKernel kernel : pi::availableKernels()) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i)
      ms.push_back(bench::timeMs([&] {
        for (int y = 0; y < im.height(); ++y)
          pi::filterRow(kernel, y ? im.row(y - 1) : zeros.data(), im.row(y), rowBytes, &out[(y % 8) * (rowBytes + 1)]);
      }));
    std::printf("png: filter pass, kernel %-5s median %.1f ms (%.2f GB/s)\n", pi::kernelName(kernel), bench::median(ms),
                double(rowBytes) * height / bench::median(ms) / 1e6);
  }
  std::printf("png: filter kernel in use: %s\n", pi::kernelName(pi::bestKernel()));
}

// One round of the interleaved series: libpng's time natively, ours in a build without it.
void interleavedRound(const Page& page) {
  const RgbaImage im = bench::textPage(page.height);
  const std::string suffix = page.suffix;
  const std::string base = "libpng" + suffix + "_ms";
  // Short: scripts/bench runs several rounds, each of both programs.
  const int runs = page.height > 20000 ? 1 : 3;
  std::vector<double> ms, oneMs;
#if SCROLLCAP_BENCH_BASELINES
  for (int i = 0; i < runs; ++i) ms.push_back(bench::timeMs([&] { bench::keep(encodeLibpng(im)); }));
  bench::baseline(base.c_str(), bench::median(ms));
#else
  for (int i = 0; i < runs; ++i) {
    ms.push_back(bench::timeMs([&] { bench::keep(encodeOurs(im, 0)); }));
    if (page.oneThread) oneMs.push_back(bench::timeMs([&] { bench::keep(encodeOurs(im, 1)); }));
  }
  const std::string kernel = std::string("filter kernel ") + pi::kernelName(pi::bestKernel());
  bench::against(("png_speedup_vs_libpng" + suffix).c_str(), base.c_str(), bench::median(ms),
                 kernel + ", threads as the CPU has");
  if (page.oneThread)
    bench::against(("png_speedup_vs_libpng" + suffix + "_1thread").c_str(), base.c_str(), bench::median(oneMs),
                   kernel + ", one thread");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const Page pages[] = {
      {"text page", "", 10800, 7, true},
      {"60 000-row text page", "_60k", 60000, 5, false},
  };
  if (bench::interleaved(argc, argv)) {
    for (const Page& page : pages) interleavedRound(page);
    return 0;
  }
  filterPass(10800);
  bool ok = true;
  for (const Page& page : pages) ok = runPage(page) && ok;
  return ok ? 0 : 1;
}
