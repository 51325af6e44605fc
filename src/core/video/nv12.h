#pragma once
// Recorded frames as NV12 (BT.601 limited range, integer arithmetic): a luma plane, then
// one Cb, Cr pair for every 2 × 2 block.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "core/image/geometry.h"
#include "core/image/image.h"

namespace scrollcap {

// ((66 R + 129 G + 25 B + 128) >> 8) + 16.
constexpr std::uint8_t videoLuma(int red, int green, int blue) {
  return static_cast<std::uint8_t>(((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16);
}

// The encoded size for a source size: at most 3840 × 2160, aspect kept, both even.
Point videoSize(Point source);

// "MM:SS", minutes not wrapped at 60.
std::string videoTime(std::chrono::nanoseconds elapsed);

// Which conversion kernel runs; all give the same bytes.
enum class nv12Kernel { automatic, plain, ssse3, avx2 };
const char* nv12KernelName(nv12Kernel kernel);
// The kernel `automatic` picks on this machine.
nv12Kernel bestNv12Kernel();

// Writes the NV12 form of the top-left `size` pixels of `frame` (even width and height)
// into `output`, exactly width × height × 3 / 2 bytes.
void rgbaToNV12(std::span<std::uint8_t> output, const RgbaImage& frame, Point size,
                nv12Kernel kernel = nv12Kernel::automatic);

}  // namespace scrollcap
