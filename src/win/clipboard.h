#pragma once
// A picture on the OLE clipboard, offered as the registered "PNG" and "image/png" formats
// (the PNG bytes as they are), CF_DIB (32-bit top-down, BI_RGB) and CF_DIBV5 (the same
// with an alpha mask, for applications that keep transparency), each made when an
// application asks for it.
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"
#include "core/image/image.h"

namespace scrollcap::win {

// Call on a thread that has OLE initialised and pumps messages (the UI thread): the
// clipboard asks that thread for the data later.
Status putImageOnClipboard(std::span<const std::uint8_t> png);
// Renders every form into the clipboard if the picture there is still ours, so that it
// stays after the program ends.
void flushClipboard();

// The CF_DIB and CF_DIBV5 contents for an image: header, then the pixels top row first,
// blue, green, red, alpha, not premultiplied.
std::vector<std::uint8_t> dibBytes(const RgbaImage& image);
std::vector<std::uint8_t> dibV5Bytes(const RgbaImage& image);

}  // namespace scrollcap::win
