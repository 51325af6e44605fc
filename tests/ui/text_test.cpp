/*
 * Checks how text is broken into lines, cut to one line with an ellipsis, and stepped through by
 * UTF-8 code point. A fake measurer supplies the widths, so the expected breaks can be worked out
 * by hand. A table pins exact results, and a sweep over widths and line limits then checks the
 * rules that must hold for any break.
 */
#include <gtest/gtest.h>

#include "ui/fake_measurer.h"
#include "ui/text.h"

namespace scrollcap::ui {
namespace {

std::vector<std::string> texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const TextLine& l : lines) out.push_back(l.text);
  return out;
}

struct BreakCase {
  const char* label;
  std::string text;
  float width;
  // 0 sets no limit: ten letters at width 20 may take three lines.
  int maxLines;
  // For 截图，完成 at width 20, 截图 would fill the first line, but the comma may not start the next one,
  // so 图 moves down with it.
  std::vector<std::string> expected;
};

TEST(BreakLines, Table) {
  // Font size 10: ASCII 5 wide, CJK 10 wide.
  const BreakCase cases[] = {
      {"fits on one line", "hello world", 100, 0, {"hello world"}},
      {"breaks at the space, which is dropped", "hello world", 40, 0, {"hello", "world"}},
      {"a word too wide alone is split by characters", "abcdefghij", 20, 0, {"abcd", "efgh", "ij"}},
      {"CJK breaks between any two characters", "截图完成后保存", 30, 0, {"截图完", "成后保", "存"}},
      {"closing punctuation stays with the character before it", "截图，完成", 20, 0, {"截", "图，", "完成"}},
      {"an opening mark stays with the character after it", "截「图」", 30, 0, {"截", "「图」"}},
      {"newline forces a break", "ab\ncd", 100, 0, {"ab", "cd"}},
      {"empty text is one empty line", "", 50, 0, {""}},
      {"mixed Latin and CJK", "Ctrl+Alt+L 截图", 60, 0, {"Ctrl+Alt+L", "截图"}},
      {"two lines at most, the rest cut with an ellipsis", "一二三四五六七八九十", 30, 2, {"一二三", "四五…"}},
      {"the ellipsis also marks text after a newline", "ab\ncd\nef", 100, 2, {"ab", "cd…"}},
      {"no ellipsis when all lines fit", "一二三四五六", 30, 2, {"一二三", "四五六"}},
  };
  testing::FakeMeasurer m;
  const Font font{"f", 10, 400};
  for (const BreakCase& c : cases) {
    EXPECT_EQ(texts(breakLines(c.text, font, c.width, c.maxLines, "…", m)), c.expected) << c.label;
  }
}

TEST(BreakLines, EveryLineFitsItsWidth) {
  testing::FakeMeasurer m;
  const Font font{"f", 10, 400};
  const std::string text = "按窗口时，移动鼠标高亮目标窗口；需要局部画面时用拖拽框选。 Ctrl+Alt+S and more words";
  // At 12 a character and its closing mark cannot share a line, so here the width has to win over
  // the punctuation rule.
  for (float width : {12.f, 25.f, 47.f, 80.f, 133.f}) {
    for (int maxLines : {0, 1, 2, 3}) {
      const auto lines = breakLines(text, font, width, maxLines, "…", m);
      if (maxLines) {
        EXPECT_LE(lines.size(), static_cast<std::size_t>(maxLines));
      }
      for (const TextLine& l : lines) {
        EXPECT_LE(l.width, width) << l.text << " at " << width;
        // The stored width must match the final text, after spaces are dropped and an ellipsis is
        // added.
        EXPECT_FLOAT_EQ(l.width, m.width(l.text, font));
      }
    }
  }
}

TEST(BreakLines, TruncatedTextEndsInEllipsisAndKeepsItsStart) {
  testing::FakeMeasurer m;
  const Font font{"f", 10, 400};
  const auto lines =
      breakLines("已保存 scrollcap-20261215-101010.png 到下载目录的很长很长的路径里面", font, 120, 2, "…", m);
  ASSERT_EQ(lines.size(), 2u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(lines[0].text.rfind("已保存", 0), 0u);
  EXPECT_TRUE(lines[1].text.ends_with("…"));
}

TEST(FitLine, CutsAtCodePointsWithEllipsis) {
  testing::FakeMeasurer m;
  const Font font{"f", 10, 400};
  EXPECT_EQ(fitLine("保存并复制", font, 50, "…", m).text, "保存并复制");
  // The whole text needs 50. Four characters and a 10-wide mark would need 50 again, so a second
  // character goes too.
  EXPECT_EQ(fitLine("保存并复制", font, 49, "…", m).text, "保存并…");
  EXPECT_EQ(fitLine("abc def", font, 25, "…", m).text, "abc…");  // trailing space dropped before the mark
  // The mark is returned even where no character fits beside it.
  EXPECT_EQ(fitLine("保存", font, 5, "…", m).text, "…");
}

TEST(Utf8, BoundariesStepOverWholeCodePoints) {
  // The characters take 1, 3, 4 and 1 bytes, so the boundaries are 0, 1, 4, 8 and 9.
  const std::string s = "a截😀b";
  EXPECT_EQ(nextBoundary(s, 0), 1u);
  EXPECT_EQ(nextBoundary(s, 1), 4u);
  EXPECT_EQ(nextBoundary(s, 4), 8u);
  EXPECT_EQ(previousBoundary(s, 8), 4u);
  EXPECT_EQ(previousBoundary(s, 4), 1u);
  EXPECT_EQ(previousBoundary(s, 0), 0u);
  std::string out;
  for (char32_t cp : {U'a', U'截', U'😀'}) appendUtf8(out, cp);
  EXPECT_EQ(out, "a截😀");
}

}  // namespace
}  // namespace scrollcap::ui
