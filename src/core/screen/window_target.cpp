#include "core/screen/window_target.h"

#include <cstddef>
#include <cstdint>

namespace scrollcap {
namespace {

// Length of the UTF-8 sequence starting at `i`; a byte that starts no valid sequence
// counts as one code point of its own, as a decoder would turn it into U+FFFD.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto lead = static_cast<std::uint8_t>(s[i]);
  std::size_t n = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (n <= 1 || i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::string shortTitle(std::string_view title) {
  constexpr int limit = 25;
  std::size_t i = 0;
  for (int count = 0; i < title.size(); ++count) {
    if (count == limit) return std::string(title.substr(0, i)) + "…";
    i += sequenceLength(title, i);
  }
  return std::string(title);
}

}  // namespace scrollcap
