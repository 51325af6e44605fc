#pragma once
// stitchFrames on the plain overlap search, which the program's stitcher must match
// exactly; for tests and the benchmark only.
#include <span>

#include "core/error.h"
#include "core/image/image.h"
#include "core/longshot/stitch.h"

namespace scrollcap::reference {

[[nodiscard]] Result<RgbaImage> stitchFrames(std::span<const RgbaImage> frames, stitchReport* report = nullptr);

}  // namespace scrollcap::reference
