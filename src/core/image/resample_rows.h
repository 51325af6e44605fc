#pragma once
// The vector kernels behind resampleTent for four-channel pictures that shrink vertically.
// Only resample.cpp calls them.
#include <cstddef>
#include <cstdint>

#include "core/image/resample.h"

namespace scrollcap::resample_internal {

// Intermediate rows keep 7 bits below the byte so the second pass rounds only once:
// a value of 255 becomes 32640, and 32640 × `one` still fits a signed 32-bit sum.
constexpr int midBits = 7;

// The plain code's bytes for a four-channel picture, made row by row with `kernel` on
// `threads` threads. False, having written nothing, when these kernels do not take this
// picture (sizes, weights, the kernel resolves to plain): the caller runs the plain code.
bool resampleRgbaRows(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                      std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride,
                      resampleKernel kernel, int threads);

}  // namespace scrollcap::resample_internal
