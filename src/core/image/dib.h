#pragma once
// The pixels of a top-down 32-bit device-independent bitmap, as GDI hands them out.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <span>

#include "core/error.h"
#include "core/image/image.h"

namespace scrollcap {

// Row-major, 4 bytes a pixel: blue, green, red and a byte that carries no colour; the
// stride is 4 × width and rows follow each other without gaps.
struct dibPixels {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// An opaque RGBA image of width × height at (0,0). The conversion runs in place, so the
// image keeps the buffer and no second frame-sized allocation is made.
RgbaImage rgbaFromDIB(dibPixels pixels, int width, int height);

// The picture in a packed device-independent bitmap as the clipboard holds one (CF_DIB,
// CF_DIBV5): a BITMAPINFOHEADER or a later header, masks and a palette as it declares, then
// the rows, bottom-up or top-down. 1, 4, 8, 16, 24 and 32 bits a pixel, uncompressed or
// with bit fields; opaque, since most programs leave the fourth byte of a pixel unset.
Result<RgbaImage> decodeDib(std::span<const std::uint8_t> bytes);

}  // namespace scrollcap
