#pragma once
// A picture pinned on the screen: how large it shows, how see-through, turned and flipped,
// and where its window goes as it zooms. The window itself is in src/win.
#include <cstdint>

#include "core/image/geometry.h"
#include "core/image/image.h"
#include "core/selection/overlay_pixels.h"

namespace scrollcap::pin {

inline constexpr double minZoom = 0.1, maxZoom = 8, minOpacity = 0.2, maxOpacity = 1;
// The frame around a pin, in screen pixels, outside the picture: a pin put where its
// picture was taken covers it exactly.
inline constexpr int frameWidth = 1;

struct pinView {
  Point picture{};       // the picture's own size
  double zoom = 1;       // screen pixels a picture pixel
  double opacity = 1;
  int turns = 0;         // quarter turns clockwise, 0 to 3
  bool mirrored = false;  // left and right swapped, after turning
  bool flipped = false;   // top and bottom swapped, after turning

  // The picture's size on the screen, turned and zoomed: at least a pixel each way.
  Point shown() const;
  // A wheel turn of `notches` (positive: away from the user): the zoom a step of a ladder
  // from 10 % to 800 % per notch (four notches from 100 % are 200 %). False when it did not
  // change.
  bool zoomBy(int notches);
  // The opacity by 10 % a notch, held to 20 %–100 %.
  bool fadeBy(int notches);
  void turn(int quarters) { turns = ((turns + quarters) % 4 + 4) % 4; }
};

// The picture's top left corner on the screen, kept unrounded from one notch to the next so
// that steps through zooms a pixel cannot show exactly (125 %) add up to no drift.
struct pinCorner {
  double x = 0, y = 0;
};
// The corner after the zoom went from `from` to `to` with the pointer at `pointer`: the
// point of the picture under the pointer stays under it.
pinCorner zoomedAbout(pinCorner corner, Point pointer, double from, double to);

// Where a new pin shows its picture and at what zoom: at the picture's place when it has one
// and it lies within `work` (one picture pixel a screen pixel), else centred on `pointer`;
// always within `work`, scaled down to fit it (with its frame) when larger.
struct pinStart {
  Rect area;
  double zoom = 1;
};
pinStart placePin(Point pictureSize, Rect place, Point pointer, Rect work);

// The pin's pixels: the picture turned, flipped and zoomed (nearest pixel, so 100 % is the
// picture exactly) inside its frame, opaque; the frame's top left corner at `at` in
// `surface`, which holds at least the picture's shown size plus the frame on each side
// from there.
void paintPin(const RgbaImage& picture, const pinView& view, const pixelWords& surface, std::uint32_t frameColour,
              Point at = {0, 0});

// A soft shadow `width` pixels wide around `framed` (left as it is), darkest next to it,
// premultiplied black; the rest of `surface` clear.
void paintShadow(const pixelWords& surface, Rect framed, int width);

// The picture as the pin shows it, turned and flipped, at 100 %: what a copy or a save of
// the pin gives.
RgbaImage orientedPicture(const RgbaImage& picture, const pinView& view);

}  // namespace scrollcap::pin
