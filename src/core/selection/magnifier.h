#pragma once
// The magnifier of the overlay: the pixels around the pointer enlarged, with a cross-hair
// on the one under it, and what the overlay says of that pixel. Painted into the overlay's
// words like the rest of its frame.
#include <cstdint>
#include <string>

#include "core/image/image.h"
#include "core/selection/overlay_pixels.h"

namespace scrollcap {

// How many pixels the magnifier shows across, and how large each is drawn at 96 DPI.
inline constexpr int magnifiedPixels = 15;
inline constexpr int magnifiedSize = 8;

// "RGB(r, g, b)" and "#RRGGBB" (upper-case hex) of a pixel.
std::string rgbText(const std::uint8_t* rgba);
std::string hexText(const std::uint8_t* rgba);

// Where the enlarged view goes for the pointer at `pointer` (surface coordinates): below
// and right of it, or mirrored to the other side where the surface's edge is nearer. Its
// size follows the DPI.
Rect magnifierBox(Point pointer, Rect surface, unsigned dpi);

// Paints the pixels of `screen` around `at` (screen coordinates) enlarged into `box` of the
// surface, each filling an equal square; pixels beyond the screen are black; the one at
// `at` is framed by a cross-hair. Opaque, so the dim does not tint it.
void paintMagnifier(const pixelWords& surface, Rect box, const RgbaImage& screen, Point at);

}  // namespace scrollcap
