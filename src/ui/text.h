#pragma once
// Text measurement is the platform's; line breaking and ellipsis are ours, so layout is
// the same everywhere and testable with a fake measurer.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scrollcap::ui {

struct Font {
  std::string family;
  float size = 14;
  int weight = 400;
  friend bool operator==(const Font&, const Font&) = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Advance width of one line of text, in logical units.
  virtual float width(std::string_view text, const Font& font) = 0;
  // Distance between the tops of two lines.
  virtual float lineHeight(const Font& font) = 0;
};

struct TextLine {
  std::string text;
  float width = 0;
};

// Byte offsets of code point boundaries next to `at` in UTF-8 text.
std::size_t nextBoundary(std::string_view text, std::size_t at);
std::size_t previousBoundary(std::string_view text, std::size_t at);
// Appends a code point as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Breaks text into lines no wider than maxWidth: at spaces, around CJK characters (never
// before closing punctuation), at '\n', and inside a word only when it alone is too wide.
// At most maxLines lines (0: no limit); when text is left over, the last line ends in
// `ellipsis`, shortened to fit.
std::vector<TextLine> breakLines(std::string_view text, const Font& font, float maxWidth, int maxLines,
                                 std::string_view ellipsis, TextMeasurer& measurer);

// One line cut to maxWidth with `ellipsis` when it is wider.
TextLine fitLine(std::string_view text, const Font& font, float maxWidth, std::string_view ellipsis,
                 TextMeasurer& measurer);

}  // namespace scrollcap::ui
