#pragma once
// The overlay's pixels and layout, apart from GDI: premultiplied 0xAARRGGBB words (in
// memory blue, green, red, alpha, as UpdateLayeredWindow takes them), the frame's fills,
// and where the hint bubble and the countdown card go at a given DPI.
#include <array>
#include <cstdint>
#include <vector>

#include "core/image/geometry.h"

namespace scrollcap {

namespace overlayColour {
inline constexpr std::uint32_t dim = 0x36030509;
inline constexpr std::uint32_t countdownDim = 0x69030709;
inline constexpr std::uint32_t frame = 0xFF059669;
// Alpha 1, not 0: an alpha-0 pixel of a layered window lets clicks through to the window
// below; alpha 1 keeps them on the overlay while looking clear.
inline constexpr std::uint32_t clearInside = 0x01000000;
inline constexpr std::uint32_t countdownInside = 0x40030507;
inline constexpr std::uint32_t bubble = 0xFF17362F;
inline constexpr std::uint32_t card = 0xFF102822;
}  // namespace overlayColour

// Width × height words, row-major, top row first; not owned.
struct pixelWords {
  std::uint32_t* words = nullptr;
  int width = 0, height = 0;

  Rect bounds() const { return {0, 0, width, height}; }
  std::uint32_t& at(int x, int y) const { return words[static_cast<std::size_t>(y) * width + x]; }
};

// Every pixel of `r` (inside the surface) set to `colour`.
void fill(const pixelWords& surface, Rect r, std::uint32_t colour);
// How far row `y` of a rounded rectangle is cut in at both ends.
int roundedInset(Rect r, int radius, int y);
// A filled rectangle with hard-edged round corners.
void fillRounded(const pixelWords& surface, Rect r, int radius, std::uint32_t colour);
// The frame without text: the dim everywhere, the highlight `marked` (surface
// coordinates) as a 2-pixel green frame around a clear (or, counting down, dark) inside.
void paintFrame(const pixelWords& surface, const std::vector<std::uint32_t>& dimRow, Rect marked, bool counting);

// Points of `marked` (surface coordinates) where the overlay is opaque, with the colour
// each shows while the overlay is on the screen (0x00RRGGBB): the highlight's corners and
// edge middles, or the hint bubble's pixels where it covers them. Once the screen shows
// something else at every one, the overlay has left the picture under `marked`.
struct screenSample {
  Point at;
  std::uint32_t rgb;
};
std::vector<screenSample> opaqueSamples(const pixelWords& surface, Rect marked);

// The hint bubble at a DPI: font height, margin, and distance below the work area's top.
struct hintMetrics {
  int fontHeight, margin, top;
};
hintMetrics hintMetricsAt(unsigned dpi);
// The bubble for a line measured at `extent` (cx, cy), in surface coordinates, or an empty
// rectangle when there is no room. `work` and `screen` are virtual-screen rectangles.
struct hintBubble {
  Rect bubble;  // clipped to the surface
  Point text;   // where the line starts
};
hintBubble hintBubbleFor(const hintMetrics& m, Rect work, Rect screen, Point extent);

// The countdown card centred in `area` (surface coordinates, already clipped).
struct cardRow {
  Rect box;  // the text is centred horizontally at the top of this box
  int fontHeight;
  int weight;
  std::uint32_t colour;  // COLORREF 0x00BBGGRR
};
struct cardLayout {
  Rect card;
  int radius;
  std::array<cardRow, 4> rows;  // title, number, stop hint, cancel hint
};
cardLayout cardLayoutFor(Rect area, unsigned dpi);

}  // namespace scrollcap
