#pragma once
// Pictures the tests build pixel by pixel: flat, gray patterns, per-channel patterns, noise.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/image/image.h"
#include "support/noise.h"

namespace scrollcap::testing {

// Rows y0 … y1 of `image` (all columns) an opaque gray.
inline void fillRows(RgbaImage& image, int y0, int y1, std::uint8_t gray) {
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < image.width(); ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = p[1] = p[2] = gray, p[3] = 255;
    }
}

// A width × height picture at (0, 0) of one opaque gray.
inline RgbaImage flatPicture(int width, int height, std::uint8_t gray) {
  RgbaImage image(width, height);
  fillRows(image, 0, height, gray);
  return image;
}

// Each pixel's four bytes from `pixel(x, y)`.
inline RgbaImage pixelPicture(Rect bounds, const std::function<std::array<std::uint8_t, 4>(int x, int y)>& pixel) {
  RgbaImage image(bounds);
  for (int y = bounds.y0; y < bounds.y1; ++y)
    for (int x = bounds.x0; x < bounds.x1; ++x) {
      const std::array<std::uint8_t, 4> v = pixel(x, y);
      std::uint8_t* p = image.at(x, y);
      p[0] = v[0], p[1] = v[1], p[2] = v[2], p[3] = v[3];
    }
  return image;
}

// Each byte from `f(x, y, channel)`, channels in memory order.
inline RgbaImage channelPicture(Rect bounds, const std::function<std::uint8_t(int x, int y, int ch)>& f) {
  RgbaImage image(bounds);
  for (int y = bounds.y0; y < bounds.y1; ++y)
    for (int x = bounds.x0; x < bounds.x1; ++x)
      for (int ch = 0; ch < 4; ++ch) image.at(x, y)[ch] = f(x, y, ch);
  return image;
}

// An opaque gray picture: `gray(x, y)` in red, green and blue.
inline RgbaImage grayPicture(Rect bounds, const std::function<std::uint8_t(int x, int y)>& gray) {
  return pixelPicture(bounds, [&](int x, int y) {
    const std::uint8_t v = gray(x, y);
    return std::array<std::uint8_t, 4>{v, v, v, 255};
  });
}

// Every byte noise, alpha included.
inline RgbaImage noisePicture(Rect bounds, std::uint32_t seed) {
  Noise n{seed};
  return channelPicture(bounds, [&](int, int, int) { return n.next(); });
}

inline GrayImage flatGray(int width, int height, std::uint8_t value) {
  GrayImage g(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *g.at(x, y) = value;
  return g;
}

// The pixels of `g` row by row, without the gaps of its stride.
inline std::vector<std::uint8_t> pixelsOf(const GrayImage& g) {
  std::vector<std::uint8_t> out;
  for (int y = g.bounds().y0; y < g.bounds().y1; ++y)
    for (int x = g.bounds().x0; x < g.bounds().x1; ++x) out.push_back(*g.at(x, y));
  return out;
}

// A picture's size and a 64-bit hash (FNV-1a) of its RGBA rows, without stride gaps.
struct pictureDigest {
  int width = 0, height = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const pictureDigest&, const pictureDigest&) = default;
};

inline pictureDigest digestOf(const RgbaImage& picture) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (int y = picture.bounds().y0; y < picture.bounds().y1; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (std::size_t i = 0; i < static_cast<std::size_t>(picture.width()) * 4; ++i) {
      h ^= p[i];
      h *= 0x100000001B3ull;
    }
  }
  return {picture.width(), picture.height(), h};
}

// Fine detail in every pixel: a mosaic that kept any, or a copy a pixel off, would show.
inline RgbaImage detailed(int width, int height) {
  return pixelPicture({0, 0, width, height}, [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5 + x * 3),
                                       static_cast<std::uint8_t>((x ^ y) * 11), 255};
  });
}

}  // namespace scrollcap::testing
