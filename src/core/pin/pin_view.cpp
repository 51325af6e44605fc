/*
 * Works out the size, place, zoom and pixels of a pinned picture, without touching a window.
 * placePin gives the first area and zoom; after that zoomBy and fadeBy change the view and report
 * whether there is anything to redraw, and zoomedAbout moves the corner to match a zoom. paintPin
 * and orientedPicture both look pixels up through sourcePixel, so a copy is turned and flipped
 * just as the screen shows it.
 */
#include "core/pin/pin_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scrollcap::pin {

// An odd number of quarter turns swaps the sides before zooming: 100×40 turned once at 0.5 shows
// as 20×50. The floor of 1 keeps a thin picture visible, as 3 pixels at 0.1 would round to 0.
Point pinView::shown() const {
  const bool sideways = turns % 2 == 1;
  const int w = sideways ? picture.y : picture.x, h = sideways ? picture.x : picture.y;
  return {std::max(1, static_cast<int>(std::lround(w * zoom))), std::max(1, static_cast<int>(std::lround(h * zoom)))};
}

namespace {

// The zooms a notch of the wheel goes between, 100 % and 200 % among them.
constexpr double ladder[] = {0.1, 0.125, 0.167, 0.25, 0.333, 0.5, 0.625, 0.75, 0.875, 1,
                             1.25, 1.5, 1.75, 2, 2.5, 3, 4, 5, 6, 8};

}  // namespace

bool pinView::zoomBy(int notches) {
  double z = zoom;
  for (int i = 0; i < std::abs(notches); ++i) {
    // The next step up or down from where it is, which may lie between steps (a picture
    // scaled to fit its monitor).
    if (notches > 0) {
      // The tolerance keeps a zoom that already is a step from finding itself again. From 0.6 a
      // notch up gives 0.625 and a notch down 0.5; beyond either end nothing is found and the zoom
      // stays.
      const auto up = std::find_if(std::begin(ladder), std::end(ladder), [&](double s) { return s > z + 1e-9; });
      if (up != std::end(ladder)) z = *up;
    } else {
      const auto down = std::find_if(std::rbegin(ladder), std::rend(ladder), [&](double s) { return s < z - 1e-9; });
      if (down != std::rend(ladder)) z = *down;
    }
  }
  if (z == zoom) return false;
  zoom = z;
  return true;
}

bool pinView::fadeBy(int notches) {
  // Rounding to whole tenths stops floating-point error from building up over many notches, which
  // also lets the comparison below recognise an unchanged value at the limits.
  const double o = std::clamp(std::round((opacity + 0.1 * notches) * 10) / 10, minOpacity, maxOpacity);
  if (o == opacity) return false;
  opacity = o;
  return true;
}

pinCorner zoomedAbout(pinCorner corner, Point pointer, double from, double to) {
  // With the pointer at 300 and the corner at 100, going from 1 to 2 puts the corner at 300 − 200
  // × 2 = −100. A `from` of zero leaves the corner where it was.
  const double scale = from > 0 ? to / from : 1;
  return {pointer.x - (pointer.x - corner.x) * scale, pointer.y - (pointer.y - corner.y) * scale};
}

pinStart placePin(Point pictureSize, Rect place, Point pointer, Rect work) {
  pinStart start;
  const int roomX = work.width() - 2 * frameWidth, roomY = work.height() - 2 * frameWidth;
  // Without a picture or any room the result is an empty area at zoom 1.
  if (pictureSize.x <= 0 || pictureSize.y <= 0 || roomX <= 0 || roomY <= 0) return start;
  if (pictureSize.x > roomX || pictureSize.y > roomY)
    start.zoom = std::min(static_cast<double>(roomX) / pictureSize.x, static_cast<double>(roomY) / pictureSize.y);
  // Rounded down so that the size never exceeds the room; otherwise the clamps below could get an
  // upper bound under their lower one.
  const int w = std::max(1, static_cast<int>(std::floor(pictureSize.x * start.zoom)));
  const int h = std::max(1, static_cast<int>(std::floor(pictureSize.y * start.zoom)));
  const Rect inside{work.x0 + frameWidth, work.y0 + frameWidth, work.x1 - frameWidth, work.y1 - frameWidth};
  if (start.zoom == 1 && !place.empty() && place.width() == w && place.height() == h &&
      inside.intersect(place) == place) {
    start.area = place;
    return start;
  }
  // A place that is only partly inside, or of another size, still gives the starting corner and is
  // then pushed inside; a shrunk picture is centred on the pointer instead.
  const int x0 = place.empty() || start.zoom != 1 ? pointer.x - w / 2 : place.x0;
  const int y0 = place.empty() || start.zoom != 1 ? pointer.y - h / 2 : place.y0;
  start.area = Rect::fromSize(std::clamp(x0, inside.x0, inside.x1 - w), std::clamp(y0, inside.y0, inside.y1 - h), w, h);
  return start;
}

namespace {

// The picture's pixel shown at (tx, ty) of the turned and flipped picture.
Point sourcePixel(const pinView& view, int pw, int ph, int tx, int ty) {
  const bool sideways = view.turns % 2 == 1;
  const int turnedW = sideways ? ph : pw, turnedH = sideways ? pw : ph;
  // The flips were applied after turning, so they are undone first, in turned coordinates.
  if (view.flipped) ty = turnedH - 1 - ty;
  if (view.mirrored) tx = turnedW - 1 - tx;
  // For a 3×2 picture turned once, shown as 2×3, the top left (0, 0) reads (0, 1), the picture's
  // bottom left.
  switch (view.turns) {
    case 1: return {ty, ph - 1 - tx};  // a clockwise quarter: the left column becomes the top row
    case 2: return {pw - 1 - tx, ph - 1 - ty};
    case 3: return {pw - 1 - ty, tx};
    default: return {tx, ty};
  }
}

}  // namespace

void paintPin(const RgbaImage& picture, const pinView& view, const pixelWords& surface, std::uint32_t frameColour,
              Point at) {
  const Point shown = view.shown();
  // Fills the whole framed area; the picture painted over it leaves just the border in this
  // colour.
  fill(surface,
       Rect::fromSize(at.x, at.y, shown.x + 2 * frameWidth, shown.y + 2 * frameWidth).intersect(surface.bounds()),
       frameColour);
  const int pw = picture.width(), ph = picture.height();
  if (pw <= 0 || ph <= 0) return;
  const bool sideways = view.turns % 2 == 1;
  const int turnedW = sideways ? ph : pw, turnedH = sideways ? pw : ph;
  const int left = at.x + frameWidth, top = at.y + frameWidth;
  // The shown pixel's centre back in the turned picture, then in the picture itself.
  for (int y = 0; y < shown.y && y + top < surface.height; ++y) {
    // The loops cut off only at the right and bottom of the surface, so `at` must not be negative.
    std::uint32_t* out = &surface.at(left, y + top);
    // At zoom 2 rows 0 and 1 both read row 0. The clamp matters when the shown size was rounded
    // up: 3 rows at 0.5 show as 2, and the second gives 1.5 / 0.5 = 3, one past the end.
    const int ty = std::clamp(static_cast<int>((y + 0.5) / view.zoom), 0, turnedH - 1);
    for (int x = 0; x < shown.x && x + left < surface.width; ++x) {
      const int tx = std::clamp(static_cast<int>((x + 0.5) / view.zoom), 0, turnedW - 1);
      const Point s = sourcePixel(view, pw, ph, tx, ty);
      const std::uint8_t* p = picture.at(picture.bounds().x0 + s.x, picture.bounds().y0 + s.y);
      // Red, green and blue bytes become one word with full alpha; the picture's own alpha is
      // dropped.
      out[x] = 0xFF000000u | static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
  }
}

void paintShadow(const pixelWords& surface, Rect framed, int width) {
  for (int y = 0; y < surface.height; ++y)
    for (int x = 0; x < surface.width; ++x) {
      if (framed.contains({x, y})) {
        x = framed.x1 - 1;  // only the margins around the pin
        continue;
      }
      // Distance outside the frame, falling off to nothing at `width`.
      const int dx = std::max({framed.x0 - x, x - (framed.x1 - 1), 0});
      const int dy = std::max({framed.y0 - y, y - (framed.y1 - 1), 0});
      const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      // Dividing by `width` + 1 leaves a trace at the last shadow pixel: for width 9, distance 1
      // gives alpha 58, distance 9 gives 1 and distance 10 gives 0.
      const double left = width > 0 ? std::max(0.0, 1 - d / (width + 1)) : 0;
      surface.at(x, y) = static_cast<std::uint32_t>(std::lround(72 * left * left)) << 24;
    }
}

RgbaImage orientedPicture(const RgbaImage& picture, const pinView& view) {
  const int pw = picture.width(), ph = picture.height();
  if (view.turns == 0 && !view.mirrored && !view.flipped) return picture.clone();
  const bool sideways = view.turns % 2 == 1;
  RgbaImage out(Rect{0, 0, sideways ? ph : pw, sideways ? pw : ph});
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const Point s = sourcePixel(view, pw, ph, x, y);
      // Copies all four bytes, so unlike on the screen the alpha is kept. The source may have
      // bounds that do not start at zero, hence the offset.
      std::memcpy(out.at(x, y), picture.at(picture.bounds().x0 + s.x, picture.bounds().y0 + s.y), 4);
    }
  return out;
}

}  // namespace scrollcap::pin
