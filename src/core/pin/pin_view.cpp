#include "core/pin/pin_view.h"

#include <algorithm>
#include <cmath>

namespace scrollcap::pin {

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
  const double o = std::clamp(std::round((opacity + 0.1 * notches) * 10) / 10, minOpacity, maxOpacity);
  if (o == opacity) return false;
  opacity = o;
  return true;
}

Rect zoomedAbout(Rect window, Point pointer, Point shownBefore, Point shownAfter) {
  // The pointer's place within the picture, as a fraction, is kept.
  const double fx = shownBefore.x > 0 ? static_cast<double>(pointer.x - window.x0) / shownBefore.x : 0.5;
  const double fy = shownBefore.y > 0 ? static_cast<double>(pointer.y - window.y0) / shownBefore.y : 0.5;
  const int x0 = pointer.x - static_cast<int>(std::lround(fx * shownAfter.x));
  const int y0 = pointer.y - static_cast<int>(std::lround(fy * shownAfter.y));
  return Rect::fromSize(x0, y0, shownAfter.x, shownAfter.y);
}

pinStart placePin(Point pictureSize, Rect place, Point pointer, Rect work) {
  pinStart start;
  const int roomX = work.width() - 2 * frameWidth, roomY = work.height() - 2 * frameWidth;
  if (pictureSize.x <= 0 || pictureSize.y <= 0 || roomX <= 0 || roomY <= 0) return start;
  if (pictureSize.x > roomX || pictureSize.y > roomY)
    start.zoom = std::min(static_cast<double>(roomX) / pictureSize.x, static_cast<double>(roomY) / pictureSize.y);
  const int w = std::max(1, static_cast<int>(std::floor(pictureSize.x * start.zoom)));
  const int h = std::max(1, static_cast<int>(std::floor(pictureSize.y * start.zoom)));
  const Rect inside{work.x0 + frameWidth, work.y0 + frameWidth, work.x1 - frameWidth, work.y1 - frameWidth};
  if (start.zoom == 1 && !place.empty() && place.width() == w && place.height() == h &&
      inside.intersect(place) == place) {
    start.area = place;
    return start;
  }
  const int x0 = place.empty() || start.zoom != 1 ? pointer.x - w / 2 : place.x0;
  const int y0 = place.empty() || start.zoom != 1 ? pointer.y - h / 2 : place.y0;
  start.area = Rect::fromSize(std::clamp(x0, inside.x0, inside.x1 - w), std::clamp(y0, inside.y0, inside.y1 - h), w, h);
  return start;
}

void paintPin(const RgbaImage& picture, const pinView& view, const pixelWords& surface, std::uint32_t frameColour) {
  fill(surface, surface.bounds(), frameColour);
  const Point shown = view.shown();
  const int pw = picture.width(), ph = picture.height();
  if (pw <= 0 || ph <= 0) return;
  const bool sideways = view.turns % 2 == 1;
  // The shown pixel's centre back in the turned picture, then in the picture itself.
  for (int y = 0; y < shown.y && y + frameWidth < surface.height; ++y) {
    std::uint32_t* out = &surface.at(frameWidth, y + frameWidth);
    int ty = static_cast<int>((y + 0.5) / view.zoom);
    const int turnedW = sideways ? ph : pw, turnedH = sideways ? pw : ph;
    ty = std::clamp(ty, 0, turnedH - 1);
    if (view.flipped) ty = turnedH - 1 - ty;
    for (int x = 0; x < shown.x && x + frameWidth < surface.width; ++x) {
      int tx = std::clamp(static_cast<int>((x + 0.5) / view.zoom), 0, turnedW - 1);
      if (view.mirrored) tx = turnedW - 1 - tx;
      int sx = tx, sy = ty;
      switch (view.turns) {
        case 1: sx = ty, sy = ph - 1 - tx; break;  // a clockwise quarter: the left column becomes the top row
        case 2: sx = pw - 1 - tx, sy = ph - 1 - ty; break;
        case 3: sx = pw - 1 - ty, sy = tx; break;
        default: break;
      }
      const std::uint8_t* p = picture.at(picture.bounds().x0 + sx, picture.bounds().y0 + sy);
      out[x] = 0xFF000000u | static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
  }
}

}  // namespace scrollcap::pin
