// Covering an area of a 1920 × 1080 text page with a mosaic and with a blur, as the editor
// does for a mark over the whole screen, against copying the same area (the least any pass
// over it costs).
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/image/redact.h"
#include "harness.h"
#include "text_page.h"

using namespace scrollcap;

int main() {
  const RgbaImage page = bench::textPage(1080);
  const Rect area = page.bounds();
  constexpr int rounds = 15;
  std::vector<double> mosaic, blur, copy;
  for (int i = 0; i < rounds; ++i) {
    RgbaImage a = page.clone(), b = page.clone();
    copy.push_back(bench::timeMs([&] { bench::keep(page.sub(area).clone()); }));
    mosaic.push_back(bench::timeMs([&] { pixelate(a, area, 12); }));
    blur.push_back(bench::timeMs([&] { blurAway(b, area, 16); }));
    bench::keep(a.row(0)[0] + b.row(0)[0]);
  }
  const double m = bench::median(mosaic), b = bench::median(blur), c = bench::median(copy);
  std::printf(
      "redact: %d × %d, medians of %d: mosaic (12 px cells) %.2f ms, blur (16 px cells) %.2f ms, copy %.2f ms\n",
      page.width(), page.height(), rounds, m, b, c);
  bench::figure("mosaic_1080p_ms", m);
  bench::figure("blur_1080p_ms", b);
  bench::figure("mosaic_over_copy", m / c);
  bench::figure("blur_over_copy", b / c);
}
