// Text for the processor's renderer as DirectWrite draws it, and the marked picture with
// real text in it.
#include "win/text_masks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/marks.h"
#include "ui/markup_export.h"

namespace scrollcap::win {
namespace {

// Covered pixels (at least half) of a mask, in the columns [x0, x1).
int inked(const ui::TextMask& m, int x0 = 0, int x1 = 1 << 20) {
  int n = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = std::max(0, x0); x < std::min(m.width, x1); ++x) n += m.alpha[static_cast<std::size_t>(y) * m.width + x] >= 128;
  return n;
}

TEST(TextMasks, ChineseTextIsInkedWithinItsMeasuredBoxAndKept) {
  auto text = DirectWriteText::create();
  ASSERT_TRUE(text) << text.error().text();
  TextMaskCache masks(**text);
  const ui::Font font{"Microsoft YaHei UI", 24, 400};
  const ui::TextMask* m = masks.mask("标注测试", font);
  ASSERT_NE(m, nullptr);
  const float width = (*text)->width("标注测试", font);
  ASSERT_GT(width, 60);
  // Ink in each quarter of the line (four characters), none beyond the measured advance.
  for (int q = 0; q < 4; ++q)
    EXPECT_GT(inked(*m, -m->left + static_cast<int>(width * q / 4), -m->left + static_cast<int>(width * (q + 1) / 4)), 20)
        << q;
  EXPECT_EQ(inked(*m, -m->left + static_cast<int>(width) + 2), 0);
  const std::vector<std::uint8_t> first = m->alpha;
  (void)masks.mask("另一行", font);
  const ui::TextMask* again = masks.mask("标注测试", font);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->alpha, first);
  EXPECT_EQ(masks.mask("", font), nullptr) << "no text, no mask";
}

TEST(TextMasks, ANumbersDigitIsWhiteInItsCircleInThePictureThatGoesOut) {
  auto text = DirectWriteText::create();
  ASSERT_TRUE(text) << text.error().text();
  TextMaskCache masks(**text);
  RgbaImage picture(Rect::fromSize(0, 0, 100, 100));
  std::memset(picture.row(0), 255, 100 * 100 * 4);
  annotate::markup marks;
  marks.add(scrollcap::testing::markOf(annotate::tool::number, {{50, 50}}, 4, 0x1E88E5));
  const RgbaImage out = ui::exportMarked(picture, marks, **text, masks);
  int white = 0, blue = 0;
  for (int y = 36; y < 64; ++y)
    for (int x = 36; x < 64; ++x) {
      const std::uint8_t* p = out.at(x, y);
      white += p[0] > 200 && p[1] > 200 && p[2] > 200;
      blue += p[0] == 0x1E && p[1] == 0x88 && p[2] == 0xE5;
    }
  EXPECT_GT(white, 10) << "the digit 1";
  EXPECT_GT(blue, 300) << "the circle around it";
}

}  // namespace
}  // namespace scrollcap::win
