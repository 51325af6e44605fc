#pragma once
#include <cstdint>
#include <vector>

#include "core/image/image.h"

namespace scrollcap::app {

struct Rgba {
  std::uint8_t r, g, b, a;
};

inline constexpr Rgba idleAccent{5, 150, 105, 255};       // #059669
inline constexpr Rgba recordingAccent{220, 38, 38, 255};  // #DC2626

// The capture-frame glyph: four corner brackets around a square, 32 × 32, on transparency.
RgbaImage appIconImage(Rgba accent);
// The same, PNG-encoded: what the tray, the settings window and the recording indicator take.
std::vector<std::uint8_t> appIcon(Rgba accent);

}  // namespace scrollcap::app
