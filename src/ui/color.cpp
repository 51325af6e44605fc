/*
 * Turns hex colour text into colour values: parseColor reports bad text as an empty result, while
 * colour ends the process on it.
 */
#include "ui/color.h"

#include <cstdlib>

namespace scrollcap::ui {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Color> parseColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = hexDigit(text[1 + i]);
    if (v[i] < 0) return std::nullopt;
  }
  // Two digits make one byte: "1E" gives 1 * 16 + 14 = 30, and "FF" the maximum, 255.
  return Color{static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
               static_cast<std::uint8_t>(v[4] * 16 + v[5]), 255};
}

Color colour(std::string_view text) {
  if (auto c = parseColor(text)) return *c;
  std::abort();
}

}  // namespace scrollcap::ui
