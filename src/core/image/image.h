#pragma once
// Pixel buffers. An image has a bounds rectangle in some coordinate space, a stride in
// bytes and N bytes a pixel, row-major. Sub-images share their parent's pixels and keep
// the parent's coordinates, so a crop costs nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/image/geometry.h"

namespace scrollcap {

namespace image_internal {
// `size` zeroed bytes; large buffers get pages of their own.
std::shared_ptr<std::uint8_t[]> zeroedPixels(std::size_t size);
}  // namespace image_internal

template <int Channels>
class Image {
 public:
  static constexpr int channels = Channels;

  Image() = default;
  // A zeroed image of `bounds`, rows packed.
  explicit Image(Rect bounds) : bounds_(bounds.empty() ? Rect{} : bounds) {
    stride_ = static_cast<std::ptrdiff_t>(bounds_.width()) * Channels;
    const std::size_t size = static_cast<std::size_t>(stride_) * bounds_.height();
    if (size) {
      storage_ = image_internal::zeroedPixels(size);
      origin_ = storage_.get();
    }
  }
  Image(int width, int height) : Image(Rect{0, 0, width, height}) {}

  // Pixels owned elsewhere (a DIB section, a decoder's buffer): `storage` keeps them alive,
  // `origin` is the pixel at the minimum corner.
  static Image adopt(Rect bounds, std::ptrdiff_t stride, std::shared_ptr<std::uint8_t[]> storage,
                     std::uint8_t* origin) {
    Image i;
    i.bounds_ = bounds;
    i.stride_ = stride;
    i.storage_ = std::move(storage);
    i.origin_ = origin;
    return i;
  }

  const Rect& bounds() const { return bounds_; }
  int width() const { return bounds_.width(); }
  int height() const { return bounds_.height(); }
  bool empty() const { return bounds_.empty(); }
  std::ptrdiff_t stride() const { return stride_; }

  // First byte of row y (at x = bounds().x0). y is in image coordinates.
  std::uint8_t* row(int y) const { return origin_ + (y - bounds_.y0) * stride_; }
  std::uint8_t* at(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x - bounds_.x0) * Channels; }

  // The part of this image inside `r`, sharing pixels.
  Image sub(Rect r) const {
    Image s;
    s.bounds_ = r.intersect(bounds_);
    if (s.bounds_.empty()) return Image{};
    s.stride_ = stride_;
    s.storage_ = storage_;
    s.origin_ = at(s.bounds_.x0, s.bounds_.y0);
    return s;
  }

  // A packed deep copy with the same bounds.
  Image clone() const {
    Image c(bounds_);
    const std::size_t rowBytes = static_cast<std::size_t>(width()) * Channels;
    for (int y = bounds_.y0; y < bounds_.y1; ++y) std::memcpy(c.row(y), row(y), rowBytes);
    return c;
  }

 private:
  Rect bounds_{};
  std::ptrdiff_t stride_ = 0;
  std::shared_ptr<std::uint8_t[]> storage_;
  std::uint8_t* origin_ = nullptr;  // the pixel at bounds_.x0, bounds_.y0
};

// Red, green, blue, alpha; not premultiplied.
using RgbaImage = Image<4>;
// 0 black to 255 white.
using GrayImage = Image<1>;

}  // namespace scrollcap
