/*
 * Fills in the two bitmap headers and reorders the pixels; a bitmap is one header with the
 * converted rows right after it.
 */
#include "win/bitmap.h"

namespace scrollcap::win {

void copyBgra(std::uint8_t* d, const RgbaImage& image) {
  for (int y = image.bounds().y0; y < image.bounds().y1; ++y) {
    const std::uint8_t* s = image.row(y);
    // `d` runs on from row to row: at four bytes a pixel, rows need no padding.
    for (int x = 0; x < image.width(); ++x, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
}

BITMAPINFOHEADER dibHeader(int width, int height) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = -height;  // top-down
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  // Widened first, so the product is not computed in int; 100 by 50 gives 20000.
  h.biSizeImage = static_cast<DWORD>(static_cast<std::size_t>(width) * height * 4);
  return h;
}

BITMAPV5HEADER dibV5Header(int width, int height) {
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof h;
  h.bV5Width = width;
  h.bV5Height = -height;
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5SizeImage = static_cast<DWORD>(static_cast<std::size_t>(width) * height * 4);
  // Read as a little-endian number, a pixel has blue lowest, matching copyBgra.
  h.bV5RedMask = 0x00FF0000;
  h.bV5GreenMask = 0x0000FF00;
  h.bV5BlueMask = 0x000000FF;
  h.bV5AlphaMask = 0xFF000000;
  h.bV5CSType = 0x73524742;  // LCS_sRGB ('sRGB')
  h.bV5Intent = LCS_GM_IMAGES;
  return h;
}

}  // namespace scrollcap::win
