#pragma once
// The overlap search of core/longshot/overlap.h in plain per-pixel loops, which the
// vectorised one must match exactly; for tests and the benchmark only.
#include "core/image/image.h"
#include "core/longshot/overlap.h"

namespace scrollcap::reference {

matchFrame makeMatchFrame(const RgbaImage& frame);
int findLegacyOverlap(const matchFrame& previous, const matchFrame& next);
int tinyLegacyOverlap(const matchFrame& previous, const matchFrame& next);
overlapScore scoreLegacyOverlap(const matchFrame& previous, const matchFrame& next, int rows);

}  // namespace scrollcap::reference
