/*
 * Checks both directions of the UTF-8 and UTF-16 conversion: well-formed text must survive a round
 * trip, and malformed input must yield U+FFFD instead of an error.
 */
#include "core/text/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace scrollcap {
namespace {

TEST(Utf16, WellFormedTextRoundTrips) {
  // The explicit length of 3 keeps the embedded zero byte, which a plain literal would end at.
  const std::string texts[] = {"",  "recording-20240102.mp4",  "长截图 1",
                               "é", "\xF0\x9F\x93\xB7 camera", std::string("a\0b", 3)};
  for (const std::string& text : texts) EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(text)), text) << text;
  EXPECT_EQ(utf16FromUtf8("长截图"), u"长截图");
  // U+1F4F7 less 0x10000 is 0xF4F7; its top ten bits, 0x3D, give D83D and its low ten, 0xF7, give
  // DCF7.
  EXPECT_EQ(utf16FromUtf8("\xF0\x9F\x93\xB7"), std::u16string({0xD83D, 0xDCF7}));
}

TEST(Utf16, EachBadByteBecomesAReplacementCharacter) {
  const struct {
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"a\xFFz", u"a\uFFFDz"},                            // never in UTF-8
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE9\x95", u"\uFFFD\uFFFD"},                      // cut short at the end
      {"\xE9\x95x", u"\uFFFD\uFFFDx"},                    // cut short before more text
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(utf16FromUtf8(c.utf8), c.expected);
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  // The expected literal is split because b is a hex digit and would otherwise extend the \xBD
  // escape.
  EXPECT_EQ(utf8FromUtf16(std::u16string({u'a', 0xD800, u'b'})),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8FromUtf16(std::u16string({0xDC00})), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8FromUtf16(std::u16string({0xD83D})), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace scrollcap
