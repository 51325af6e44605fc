#pragma once
// Rows become columns: how a sideways long screenshot goes through the engine that joins
// frames top to bottom, and comes back.
#include "core/image/image.h"

namespace scrollcap {

// The picture mirrored about its main diagonal: pixel (x, y) of `image` (counted from its
// top left) is pixel (y, x) of the result, which is height × width and starts at (0, 0).
RgbaImage transposed(const RgbaImage& image);
// The same into `out`, which is height × width (memory kept from frame to frame spares the
// system's work of handing out fresh pages).
void transposeInto(const RgbaImage& image, const RgbaImage& out);

}  // namespace scrollcap
