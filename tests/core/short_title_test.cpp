#include <gtest/gtest.h>

#include <string>

#include "core/screen/window_target.h"

namespace scrollcap {
namespace {

std::string repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(ShortTitle, CutsAfterTwentyFiveCodePoints) {
  struct Case {
    const char* label;
    std::string title, shown;
  };
  // clang-format off
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii 25 whole", repeat("a", 25), repeat("a", 25)},
      {"ascii 26 cut", repeat("a", 26), repeat("a", 25) + "…"},
      {"ascii 30 cut", repeat("abcde", 6), repeat("abcde", 5) + "…"},
      // 3 bytes each: a byte count would cut at 8 characters.
      {"CJK 25 whole", repeat("文", 25), repeat("文", 25)},
      {"CJK 30 cut", repeat("文档", 15), repeat("文档", 12) + "文…"},
      // Outside the BMP: 4 bytes in UTF-8 and two UTF-16 units, still one code point.
      {"emoji 25 whole", repeat("😀", 25), repeat("😀", 25)},
      {"emoji 26 cut", repeat("😀", 26), repeat("😀", 25) + "…"},
      {"mixed", "微信 - 聊天 😀 with a long English tail", "微信 - 聊天 😀 with a long Eng…"},
      // A stray byte is one code point and never splits a neighbour.
      {"invalid byte", std::string(24, 'x') + "\xff" + "文字", std::string(24, 'x') + "\xff" + "…"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shortTitle(c.title), c.shown);
  }
}

}  // namespace
}  // namespace scrollcap
