/*
 * Decodes PNG bytes, copies the pixels into a 32-bit DIB section as blue, green, red, alpha, and
 * pairs that with an empty mask to build an icon the caller owns.
 */
#include "win/icon.h"

#include <cstring>
#include <vector>

#include "core/image/png.h"
#include "win/bitmap.h"

namespace scrollcap::win {

Result<unique_icon> iconFromPng(std::span<const std::uint8_t> png) {
  auto image = decodePng(png);
  if (!image) return failed(image);
  const int w = image->width(), h = image->height();

  BITMAPV5HEADER header = dibV5Header(w, h);
  void* bits = nullptr;
  unique_bitmap color;
  {
    const unique_screen_dc screen(procs().getDC(nullptr));
    color.reset(procs().createDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                         nullptr, 0));
  }
  if (!color || !bits) return fail("无法创建图标位图");
  copyBgra(static_cast<std::uint8_t*>(bits), *image);
  GdiFlush();
  // The mask is ignored for 32-bit colour with alpha but must exist; all zero.
  std::vector<std::uint8_t> maskBits(static_cast<std::size_t>((w + 15) / 16 * 2) * h, 0);
  // CreateBitmap reads rows padded to 16 bits: a width of 17 takes 4 bytes a row, not 3.
  unique_bitmap mask(CreateBitmap(w, h, 1, 1, maskBits.data()));
  if (!mask) return fail("无法创建图标位图");
  ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
  // CreateIconIndirect copies both bitmaps, so `mask` and `color` can release theirs on return.
  unique_icon icon(CreateIconIndirect(&info));
  if (!icon) return fail("无法创建图标");
  return icon;
}

}  // namespace scrollcap::win
