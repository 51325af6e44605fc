#include "win/icon.h"

#include <cstring>
#include <vector>

#include "core/image/png.h"

namespace scrollcap::win {

Result<unique_icon> iconFromPng(std::span<const std::uint8_t> png) {
  auto image = decodePng(png);
  if (!image) return std::unexpected(image.error());
  const int w = image->width(), h = image->height();

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = w;
  header.bV5Height = -h;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  unique_bitmap color(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!color || !bits) return fail("无法创建图标位图");
  auto* out = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = image->row(y);
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
      out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
    }
  }
  GdiFlush();
  // The mask is ignored for 32-bit colour with alpha but must exist; all zero.
  std::vector<std::uint8_t> maskBits(static_cast<std::size_t>((w + 15) / 16 * 2) * h, 0);
  unique_bitmap mask(CreateBitmap(w, h, 1, 1, maskBits.data()));
  if (!mask) return fail("无法创建图标位图");
  ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
  unique_icon icon(CreateIconIndirect(&info));
  if (!icon) return fail("无法创建图标");
  return icon;
}

}  // namespace scrollcap::win
