/*
 * Breaks UTF-8 text into lines and cuts lines short, asking the measurer for each width. For a
 * paragraph, segments yields the pieces that stay together, breakLines gathers them into byte
 * ranges, and only at the end do the kept ranges become strings. Text that does not fit goes to
 * shortenWithEllipsis, from here and from fitLine alike. Positions are byte offsets that
 * nextBoundary moves by whole code points.
 */
#include "ui/text.h"

#include <algorithm>

namespace scrollcap::ui {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// `i` must be the first byte of a code point. Its length n comes from the continuation bytes that
// follow, and the mask strips the lead byte's length bits: C3 A9 has n = 2, so 0x03 shifted by six
// plus 0x29 gives U+00E9.
char32_t decodeAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = nextBoundary(s, i) - i;
  if (n == 1) return c;
  char32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Among others Han, kana, Hangul syllables and full-width forms, between which a line may break
// without a space.
bool isWide(char32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Characters a line must not start with.
bool isClosing(char32_t cp) {
  static constexpr char32_t closing[] = {U'，', U'。', U'、', U'；', U'：', U'？', U'！', U'）', U'」',
                                         U'』', U'》', U'〉', U'】', U'”',  U'’',  U'…',  U'·',  U',',
                                         U'.',  U';',  U':',  U'?',  U'!',  U')',  U']',  U'}'};
  return std::find(std::begin(closing), std::end(closing), cp) != std::end(closing);
}

// Characters a line must not end with.
bool isOpening(char32_t cp) {
  static constexpr char32_t opening[] = {U'（', U'「', U'『', U'《', U'〈', U'【', U'“', U'‘', U'(', U'[', U'{'};
  return std::find(std::begin(opening), std::end(opening), cp) != std::end(opening);
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Pieces that may not be split across lines unless alone too wide: a word with its
// following spaces, or one wide character with the punctuation bound to it.
std::vector<std::string_view> segments(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    const char32_t first = decodeAt(s, j);
    j = nextBoundary(s, j);
    // Full-width brackets are both wide and opening, so the inner test looks for an opening mark
    // again.
    if (isWide(first) || isOpening(first)) {
      // an opening mark keeps the next character; a wide character keeps closing marks
      if (isOpening(first) && j < s.size()) j = nextBoundary(s, j);
    } else if (first != ' ') {
      while (j < s.size()) {
        const char32_t cp = decodeAt(s, j);
        if (cp == ' ' || isWide(cp) || isOpening(cp)) break;
        j = nextBoundary(s, j);
      }
    }
    // Closing marks join the piece before them, so "好。" is one piece and not two.
    while (j < s.size()) {
      const char32_t cp = decodeAt(s, j);
      if (!isClosing(cp)) break;
      j = nextBoundary(s, j);
    }
    while (j < s.size() && s[j] == ' ') ++j;
    // The pieces cover `s` without a gap, which lets breakLines track its position by adding up
    // their sizes.
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

std::size_t nextBoundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  // At least one byte forward, so loops that step by this function advance until the end.
  ++at;
  while (at < text.size() && isContinuation(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

std::size_t previousBoundary(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  if (at == 0) return 0;
  --at;
  while (at > 0 && isContinuation(static_cast<unsigned char>(text[at]))) --at;
  return at;
}

// Each byte after the first carries six bits: U+20AC takes the third branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// The longest prefix of `text` (whole code points, trailing spaces dropped) that fits
// maxWidth with the ellipsis after it.
TextLine shortenWithEllipsis(std::string_view text, const Font& font, float maxWidth, std::string_view ellipsis,
                             TextMeasurer& measurer) {
  // cuts[k] is the byte offset after k code points; cuts[0] stands for the ellipsis alone, which
  // is returned even when it is too wide.
  std::vector<std::size_t> cuts{0};
  for (std::size_t i = 0; i < text.size(); i = nextBoundary(text, i)) cuts.push_back(nextBoundary(text, i));
  auto candidate = [&](std::size_t k) {
    std::string c(trimRight(text.substr(0, cuts[k])));
    c += ellipsis;
    return c;
  };
  std::size_t lo = 0, hi = cuts.size() - 1;
  while (lo < hi) {
    // Rounded up, since `lo = mid` must move: with lo 0 and hi 1, rounding down would try 0 for
    // ever. The search counts on a longer prefix never being narrower.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measurer.width(candidate(mid), font) <= maxWidth) lo = mid;
    else hi = mid - 1;
  }
  std::string line = candidate(lo);
  const float w = measurer.width(line, font);
  return {std::move(line), w};
}

}  // namespace

TextLine fitLine(std::string_view text, const Font& font, float maxWidth, std::string_view ellipsis,
                 TextMeasurer& measurer) {
  const float full = measurer.width(text, font);
  if (full <= maxWidth) return {std::string(text), full};
  return shortenWithEllipsis(text, font, maxWidth, ellipsis, measurer);
}

std::vector<TextLine> breakLines(std::string_view text, const Font& font, float maxWidth, int maxLines,
                                 std::string_view ellipsis, TextMeasurer& measurer) {
  struct Placed {
    std::size_t start, end;  // bytes of `text`
  };
  std::vector<Placed> placed;
  std::size_t paraStart = 0;
  while (true) {
    std::size_t paraEnd = text.find('\n', paraStart);
    if (paraEnd == std::string_view::npos) paraEnd = text.size();
    std::size_t lineStart = paraStart, offset = paraStart;
    float lineWidth = 0;
    for (std::string_view seg : segments(text.substr(paraStart, paraEnd - paraStart))) {
      const float w = measurer.width(seg, font);
      const float wTrim = measurer.width(trimRight(seg), font);
      // Spaces at a line's end do not count: with 30 used of 50, a word of 20 still fits though
      // its trailing space would not. The first test keeps a line's first piece from leaving an
      // empty line behind.
      if (offset > lineStart && lineWidth + wTrim > maxWidth) {
        placed.push_back({lineStart, offset});
        lineStart = offset;
        lineWidth = 0;
      }
      if (offset == lineStart && wTrim > maxWidth) {
        // A word wider than the line: split it by characters.
        std::size_t i = 0;
        // Each round takes at least one character, even one wider than the line, so the split
        // ends. What is left stays the open line, and following pieces may join it.
        while (true) {
          std::size_t j = nextBoundary(seg, i);
          while (j < seg.size() && measurer.width(seg.substr(i, nextBoundary(seg, j) - i), font) <= maxWidth)
            j = nextBoundary(seg, j);
          if (j >= seg.size()) {
            lineStart = offset + i;
            lineWidth = measurer.width(seg.substr(i), font);
            break;
          }
          placed.push_back({offset + i, offset + j});
          i = j;
        }
        offset += seg.size();
        continue;
      }
      lineWidth += w;
      offset += seg.size();
    }
    // Pushed even when empty, so "a\n\nb" gives three lines and empty text one; `placed` is thus
    // never empty below.
    placed.push_back({lineStart, paraEnd});
    if (paraEnd >= text.size()) break;
    paraStart = paraEnd + 1;
  }

  std::vector<TextLine> lines;
  const std::size_t keep = maxLines > 0 ? std::min<std::size_t>(placed.size(), maxLines) : placed.size();
  for (std::size_t i = 0; i < keep; ++i) {
    const std::string_view t = trimRight(text.substr(placed[i].start, placed[i].end - placed[i].start));
    lines.push_back({std::string(t), measurer.width(t, font)});
  }
  if (keep < placed.size()) {
    // Text is left over: the last line shown says so. After a wrap it fills up with the
    // following characters; before a line break it keeps just its own.
    const Placed& last = placed[keep - 1];
    // A range cut by a wrap ends where the next piece begins; one that ends a paragraph ends on
    // its '\n'.
    const bool paragraphEnd = last.end < text.size() && text[last.end] == '\n';
    std::string rest(paragraphEnd ? text.substr(last.start, last.end - last.start) : text.substr(last.start));
    std::replace(rest.begin(), rest.end(), '\n', ' ');
    lines.back() = shortenWithEllipsis(rest, font, maxWidth, ellipsis, measurer);
  }
  return lines;
}

}  // namespace scrollcap::ui
