// One full redraw of the editor over a 3840 × 2160 selection holding 200 marks, 20 of them
// mosaic or blur. The marks become draw commands on every redraw; mosaic and blur change
// the picture's own pixels, which the editor does again only when one of them changes, so
// they are timed apart. Built for Windows, the redraw is drawn by the windows' Direct2D
// renderer (software, as the program draws); natively only the portable part runs.
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/annotate/markup.h"
#include "core/image/redact.h"
#include "harness.h"
#include "text_page.h"
#include "ui/markup_paint.h"

#ifdef _WIN32
#include "win/d2d_renderer.h"
#include "win/markup_export.h"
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
  std::vector<double> commands, redact, frame, bare;
#ifdef _WIN32
  auto text = win::DirectWriteText::shared();
  if (!text) return std::printf("editor: %s\n", text.error().text().c_str()), 1;
  ui::TextMeasurer& measurer = **text;
  auto made = win::Direct2DRenderer::create(**text);
  if (!made || !(*made)->prepare({kWidth, kHeight}, 96)) return std::printf("editor: no Direct2D surface\n"), 1;
  win::Direct2DRenderer& renderer = **made;
#else
  ui::testing::FakeMeasurer measurer;
#endif
  for (int i = 0; i < rounds; ++i) {
    RgbaImage base = picture.clone();
    redact.push_back(bench::timeMs([&] {
      for (const mark& m : marks.marks()) {
        const annotate::box b = annotate::bounds(m);
        const Rect area{static_cast<int>(b.x0), static_cast<int>(b.y0), static_cast<int>(b.x1), static_cast<int>(b.y1)};
        if (m.kind == tool::mosaic) pixelate(base, area, static_cast<int>(m.width));
        if (m.kind == tool::blur) blurAway(base, area, static_cast<int>(m.width));
      }
    }));
    std::vector<ui::DrawCommand> drawn;
    commands.push_back(bench::timeMs([&] { drawn = ui::paintMarks(marks, 1, {0, 0}, measurer); }));
#ifdef _WIN32
    for (int y = 0; y < kHeight; ++y) {
      const std::uint8_t* from = base.row(y);
      std::uint8_t* to = renderer.pixels() + static_cast<std::size_t>(y) * kWidth * 4;
      for (int x = 0; x < kWidth * 4; x += 4)
        to[x] = from[x + 2], to[x + 1] = from[x + 1], to[x + 2] = from[x], to[x + 3] = 255;
    }
    frame.push_back(bench::timeMs([&] {
      drawn = ui::paintMarks(marks, 1, {0, 0}, measurer);
      (void)renderer.drawOver(drawn);
    }));
    // The same frame without a mark: what the surface alone costs.
    bare.push_back(bench::timeMs([&] { (void)renderer.drawOver({}); }));
#endif
    bench::keep(drawn.size());
  }
  std::printf(
      "editor: 3840 × 2160, 200 marks (20 mosaic or blur), medians of %d: commands %.2f ms, mosaic and blur %.2f ms",
      rounds, bench::median(commands), bench::median(redact));
#ifdef _WIN32
  std::printf(", redraw with Direct2D %.2f ms, of which the picture alone %.2f ms", bench::median(frame),
              bench::median(bare));
#endif
  std::printf("\n");
  bench::figure("editor_commands_ms", bench::median(commands));
  bench::figure("editor_redact_20_ms", bench::median(redact));
#ifdef _WIN32
  bench::figure("editor_frame_ms", bench::median(frame));
  bench::figure("editor_picture_only_ms", bench::median(bare));
#endif
}
