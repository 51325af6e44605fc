// One full redraw of the editor over a 3840 × 2160 selection holding 200 marks, 20 of them
// mosaic or blur: the marks become draw commands and are drawn over the picture by the
// processor's renderer. Mosaic and blur change the picture's own pixels, which the editor
// does again only when one of them changes, so they are timed apart, as is restoring the
// picture under the marks. Built for Windows, the text is DirectWrite's and the same frame
// is also drawn by Direct2D, as the editor drew before; natively the text is blocks.
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/annotate/markup.h"
#include "harness.h"
#include "text_page.h"
#include "ui/markup_export.h"
#include "ui/markup_paint.h"
#include "ui/raster.h"

#ifdef _WIN32
#include "win/d2d_renderer.h"
#include "win/text_masks.h"
#include "win/text_measure.h"
#else
#include "ui/fake_measurer.h"
#endif

using namespace scrollcap;
using annotate::mark;
using annotate::tool;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

annotate::markup twoHundredMarks() {
  std::mt19937 random(7);
  const auto at = [&](int limit) { return static_cast<double>(random() % static_cast<unsigned>(limit)); };
  annotate::markup marks;
  const tool drawn[] = {tool::rectangle, tool::ellipse, tool::arrow, tool::line,
                        tool::pen,       tool::marker,  tool::text,  tool::number};
  for (int i = 0; i < 200; ++i) {
    mark m;
    m.width = 4;
    if (i % 10 == 9) {
      m.kind = i % 20 == 9 ? tool::mosaic : tool::blur;
      m.width = 16;
      const double x = at(kWidth - 400), y = at(kHeight - 200);
      m.points = {{x, y}, {x + 300, y + 120}};
    } else {
      m.kind = drawn[i % 8];
      const double x = at(kWidth - 300), y = at(kHeight - 300);
      if (m.kind == tool::pen || m.kind == tool::marker) {
        for (int k = 0; k < 40; ++k) m.points.push_back({x + k * 6, y + (k % 7) * 9});
      } else if (m.kind == tool::text || m.kind == tool::number) {
        m.points = {{x, y}};
        m.text = "标注测试 200 marks";
      } else {
        m.points = {{x, y}, {x + at(280) + 10, y + at(280) + 10}};
      }
    }
    marks.add(std::move(m));
  }
  return marks;
}

}  // namespace

int main() {
  const annotate::markup marks = twoHundredMarks();
  RgbaImage picture(kWidth, kHeight);
  // Four full-HD text pages side by side and one above the other.
  const RgbaImage page = bench::textPage(1080);
  for (int y = 0; y < kHeight; y += 1080)
    for (int x = 0; x < kWidth; x += 1920)
      for (int r = 0; r < 1080; ++r) std::memcpy(picture.at(x, y + r), page.row(r), 1920 * 4);
  constexpr int rounds = 11;
  std::vector<double> commands, redact, frame, first, restore, direct2d;
#ifdef _WIN32
  auto text = win::DirectWriteText::shared();
  if (!text) return std::printf("editor: %s\n", text.error().text().c_str()), 1;
  ui::TextMeasurer& measurer = **text;
  auto made = win::Direct2DRenderer::create(**text);
  if (!made || !(*made)->prepare({kWidth, kHeight}, 96)) return std::printf("editor: no Direct2D surface\n"), 1;
  win::Direct2DRenderer& renderer = **made;
  std::uint8_t* surface = renderer.pixels();
  win::TextMaskCache masks(**text);
#else
  ui::testing::FakeMeasurer measurer;
  ui::testing::FakeTextMasks masks;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::uint8_t* surface = pixels.data();
#endif
  const ui::PixelView view{.pixels = surface, .width = kWidth, .height = kHeight, .stride = kWidth * 4};
  ui::Rasterizer raster;
  std::vector<std::uint8_t> base(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int i = 0; i < rounds; ++i) {
    RgbaImage redacted = picture.clone();
    redact.push_back(bench::timeMs([&] { ui::redactMarks(redacted, marks.marks()); }));
    // The redacted picture as the surface holds pixels: what the editor keeps between frames.
    for (int y = 0; y < kHeight; ++y) {
      const std::uint8_t* from = redacted.row(y);
      std::uint8_t* to = base.data() + static_cast<std::size_t>(y) * kWidth * 4;
      for (int x = 0; x < kWidth * 4; x += 4)
        to[x] = from[x + 2], to[x + 1] = from[x + 1], to[x + 2] = from[x], to[x + 3] = 255;
    }
    restore.push_back(bench::timeMs([&] { std::memcpy(surface, base.data(), base.size()); }));
    std::vector<ui::DrawCommand> drawn;
    commands.push_back(bench::timeMs([&] { drawn = ui::paintMarks(marks, 1, {0, 0}, measurer); }));
    // The first frame makes the text's masks; every later one finds them made.
    const double ms = bench::timeMs([&] {
      drawn = ui::paintMarks(marks, 1, {0, 0}, measurer);
      raster.draw(view, drawn, masks);
    });
    (i == 0 ? first : frame).push_back(ms);
#ifdef _WIN32
    // The same frame drawn by Direct2D over the surface, as the editor drew before.
    std::memcpy(surface, base.data(), base.size());
    direct2d.push_back(bench::timeMs([&] { (void)renderer.drawOver(drawn); }));
#endif
    bench::keep(drawn.size());
  }
  std::printf(
      "editor: 3840 × 2160, 200 marks (20 mosaic or blur), medians of %d: commands %.2f ms, mosaic and blur %.2f ms, "
      "redraw %.2f ms (the first, making the text, %.2f ms), the picture restored under it %.2f ms",
      rounds, bench::median(commands), bench::median(redact), bench::median(frame), first.front(),
      bench::median(restore));
#ifdef _WIN32
  std::printf(", the redraw with Direct2D %.2f ms", bench::median(direct2d));
#endif
  std::printf("\n");
  bench::figure("editor_commands_ms", bench::median(commands));
  bench::figure("editor_redact_20_ms", bench::median(redact));
  bench::figure("editor_frame_ms", bench::median(frame));
  bench::figure("editor_first_frame_ms", first.front());
  bench::figure("editor_restore_ms", bench::median(restore));
#ifdef _WIN32
  bench::figure("editor_frame_direct2d_ms", bench::median(direct2d));
#endif
}
