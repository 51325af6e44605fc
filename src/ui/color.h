#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace scrollcap::ui {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
  Color withAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
};

// "#rrggbb" (either case) as an opaque colour; anything else is no colour.
std::optional<Color> parseColor(std::string_view text);
// For the program's own constant colours: an invalid text is a programming error.
Color colour(std::string_view text);

}  // namespace scrollcap::ui
