#pragma once
// A picture on its way from the grab to its output, the one thing every stage of a capture
// hands on: its pixels, where on the screen they were taken and at which DPI, and, for a
// long screenshot, the PNG already made while the window scrolled.
#include <memory>

#include "core/image/geometry.h"
#include "core/image/image.h"
#include "core/image/png.h"

namespace scrollcap {

struct capturedPicture {
  RgbaImage image;
  // Where the picture was taken, in virtual-screen pixels; empty when it has no place on
  // the screen (a long screenshot is taller than its window).
  Rect place{};
  int dpi = 96;  // of the monitor it was taken on
  // The picture's PNG when it was made along the way; null: encode it when needed. A stage
  // that changes the pixels drops it.
  std::shared_ptr<const pngParts> png;
};

}  // namespace scrollcap
