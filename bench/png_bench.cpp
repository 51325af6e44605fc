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

namespace {

using scrollcap::RgbaImage;
namespace pi = scrollcap::png_internal;

constexpr int kWidth = 1920;
// Where the text column's lines end, at the most: a document as a browser lays it out.
constexpr int kColumnRight = 1200;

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
  for (int y = std::max(0, y0); y < std::min(im.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(im.width(), x1); ++x) put(im, x, y, r, g, b);
}

// A glyph's coverage at three samples a pixel across (one per sub-pixel), 16 rows high.
struct Glyph {
  int advance = 0;  // whole pixels
  std::vector<std::uint8_t> coverage;
};
constexpr int kGlyphHeight = 16;

std::vector<Glyph> makeGlyphs(Rng& rng) {
  std::vector<Glyph> glyphs(90);
  for (Glyph& g : glyphs) {
    g.advance = 5 + rng.below(6);
    const int w = g.advance * 3;
    g.coverage.assign(std::size_t(w) * kGlyphHeight, 0);
    auto at = [&](int x, int y) -> std::uint8_t& { return g.coverage[std::size_t(y) * w + x]; };
    const int top = rng.below(4) ? 4 : 1, base = rng.below(5) ? 13 : 15;
    for (int strokes = 2 + rng.below(3); strokes > 0; --strokes) {
      switch (rng.below(3)) {
        case 0: {  // a stem, a third of a pixel over one pixel wide
          const int x = 2 + rng.below(w - 7);
          for (int y = top; y < base; ++y)
            for (int t = 0; t < 4; ++t) at(x + t, y) = 255;
          break;
        }
        case 1: {  // a bar one pixel high
          const int y = top + rng.below(base - top), x1 = w - rng.below(4);
          for (int x = rng.below(4); x < x1; ++x) at(x, y) = std::max<std::uint8_t>(at(x, y), 200);
          break;
        }
        default: {  // a bowl
          const double cx = w / 2.0, cy = (top + base) / 2.0 + 1, rx = w / 2.0 - 2, ry = (base - top) / 2.0;
          for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < w; ++x) {
              const double c = 1 - std::abs(std::hypot((x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry) - 0.85) * 5;
              if (c > 0) at(x, y) = std::max(at(x, y), std::uint8_t(std::min(1.0, c) * 255));
            }
        }
      }
    }
  }
  return glyphs;
}

// Draws a glyph starting `phase` sub-pixels into pixel `x`: each colour channel takes the
// coverage around its own sub-pixel through a 1-2-3-2-1 filter, which gives the coloured
// fringes of sub-pixel anti-aliasing.
void drawGlyph(const RgbaImage& im, int x, int y, int phase, const Glyph& g, const int ink[3]) {
  const int w = g.advance * 3;
  for (int gy = 0; gy < kGlyphHeight && y + gy < im.height(); ++gy)
    for (int px = 0; px <= g.advance && x + px < im.width(); ++px) {
      int cover[3];
      for (int ch = 0; ch < 3; ++ch) {
        int sum = 0;
        for (int k = -2; k <= 2; ++k) {
          const int sx = px * 3 + ch + k - phase;
          if (sx >= 0 && sx < w) sum += g.coverage[std::size_t(gy) * w + sx] * (3 - std::abs(k));
        }
        cover[ch] = sum / 9;
      }
      if (!cover[0] && !cover[1] && !cover[2]) continue;
      std::uint8_t* p = im.at(x + px, y + gy);
      for (int ch = 0; ch < 3; ++ch) p[ch] = std::uint8_t(p[ch] - (p[ch] - ink[ch]) * cover[ch] / 255);
    }
}

RgbaImage makePage(int height) {
  RgbaImage im(kWidth, height);
  std::memset(im.row(0), 255, std::size_t(kWidth) * height * 4);
  Rng rng;
  const std::vector<Glyph> glyphs = makeGlyphs(rng);
  const int text[3] = {34, 34, 34}, link[3] = {0, 102, 204};

  int y = 0;
  while (y < height) {
    const int kind = rng.below(12);
    if (kind == 0) {
      // A coloured header bar.
      const int h = 40 + rng.below(30), r = rng.below(200), g = rng.below(200), b = 55 + rng.below(200);
      bar(im, 0, y, kWidth, y + h, r, g, b);
      y += h + 20;
    } else if (kind == 1) {
      // A photo: smooth colour gradients with sensor noise.
      const int h = 300 + rng.below(300), x0 = 100 + rng.below(400), w = 600 + rng.below(700);
      for (int py = y; py < std::min(height, y + h); ++py)
        for (int px = x0; px < std::min(kWidth, x0 + w); ++px) {
          const int u = px - x0, v = py - y, n = rng.below(9) - 4;
          put(im, px, py, std::clamp(40 + u * 180 / w + n, 0, 255), std::clamp(90 + v * 120 / h + n, 0, 255),
              std::clamp(200 - (u + v) * 150 / (w + h) + n, 0, 255));
        }
      y += h + 30;
    } else {
      // A paragraph: lines of words, now and then a link, a side bar in a soft colour.
      const int lines = 3 + rng.below(12);
      bar(im, 40, y, 52, y + lines * 24, 220, 230, 245);
      for (int l = 0; l < lines && y < height; ++l, y += 24) {
        int x = 80;
        const int right = kColumnRight - rng.below(l + 1 == lines ? kColumnRight / 2 : 120);
        while (x < right) {
          const int letters = 1 + rng.below(9);
          const int* ink = rng.below(15) ? text : link;
          int sub = x * 3;  // in thirds of a pixel
          for (int c = 0; c < letters; ++c) {
            const Glyph& g = glyphs[rng.below(int(glyphs.size()))];
            if (sub / 3 + g.advance + 1 >= right) break;
            drawGlyph(im, sub / 3, y + 4, sub % 3, g, ink);
            sub += g.advance * 3 + rng.below(2);
          }
          x = sub / 3 + 5;
        }
      }
      y += 18;
    }
  }
  return im;
}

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
  const RgbaImage im = makePage(page.height);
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
  const RgbaImage im = makePage(height);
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

}  // namespace

int main() {
  const Page pages[] = {
      {"text page", "", 10800, 7, true},
      {"60 000-row text page", "_60k", 60000, 5, false},
  };
  filterPass(10800);
  bool ok = true;
  for (const Page& page : pages) ok = runPage(page) && ok;
  return ok ? 0 : 1;
}
