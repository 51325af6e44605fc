#pragma once
// A picture on the OLE clipboard, offered as the registered "PNG" and "image/png" formats
// (the PNG bytes as they are), CF_DIB (32-bit top-down, BI_RGB) and CF_DIBV5 (the same
// with an alpha mask, for applications that keep transparency), each made when an
// application asks for it.
#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/image/image.h"
#include "core/image/png.h"
#include "win/handle.h"

namespace scrollcap::win {

// A picture made ready for the clipboard: its PNG bytes and its pixels in the bitmaps'
// order, so that handing it over and answering a paste cost only copies.
using clipboardImage = com_ptr<IDataObject>;

// Any thread: the slow part (the PNG encoding, unless `png` is given, and the pixel
// conversion).
Result<clipboardImage> prepareClipboardImage(const RgbaImage& image, std::shared_ptr<const pngParts> png = nullptr);
// Call on a thread that has OLE initialised and pumps messages (the UI thread): the
// clipboard asks that thread for the data later.
Status putOnClipboard(clipboardImage image);
// Renders every form into the clipboard if the picture there is still ours, so that it
// stays after the program ends.
void flushClipboard();

// Any thread that pumps no clipboard of its own (a background task): the picture on the
// clipboard, from its PNG when a program offers one, else from its bitmap (which the
// system makes from any other kind of bitmap); nothing when it holds no picture.
Result<std::optional<RgbaImage>> readClipboardImage();

// Plain text for the toolkit's text fields, owned by `window` while written; empty when
// there is none or the clipboard is busy.
std::string readClipboardText(HWND window);
void writeClipboardText(HWND window, const std::string& text);

// The CF_DIB and CF_DIBV5 contents for an image: header, then the pixels top row first,
// blue, green, red, alpha, not premultiplied.
std::vector<std::uint8_t> dibBytes(const RgbaImage& image);
std::vector<std::uint8_t> dibV5Bytes(const RgbaImage& image);

}  // namespace scrollcap::win
