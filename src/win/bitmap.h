#pragma once
// The 32-bit top-down bitmaps we hand to Windows (the clipboard's DIBs, icons): their
// headers and pixels in their order, blue, green, red, alpha, not premultiplied.
#include <windows.h>

#include <cstdint>

#include "core/image/image.h"

namespace scrollcap::win {

// Writes the image's rows, top first, in the bitmap order into `out` (4 × width × height
// bytes).
void copyBgra(std::uint8_t* out, const RgbaImage& image);
BITMAPINFOHEADER dibHeader(int width, int height);
// With an alpha mask, for readers that keep transparency.
BITMAPV5HEADER dibV5Header(int width, int height);

}  // namespace scrollcap::win
