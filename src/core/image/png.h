#pragma once
// PNG encoding (8-bit RGBA, our own encoder over zlib) and decoding.
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"
#include "core/image/image.h"
#include "core/output_stream.h"

namespace scrollcap {

// Writes `image` as an 8-bit RGBA PNG at default compression.
Status encodePng(const RgbaImage& image, OutputStream& out);
Result<std::vector<std::uint8_t>> encodePngBytes(const RgbaImage& image);

// The most RGBA bytes decodePng produces: 1 GiB, width × height × 4. A small file can
// declare a picture of many gigabytes; larger ones are refused before anything is allocated.
inline constexpr std::uint64_t maxDecodedPngBytes = std::uint64_t(1) << 30;

// Decodes any valid PNG (every bit depth and colour type, palettes, transparency, Adam7)
// into 8-bit RGBA with bounds (0, 0)–(width, height); 16-bit samples keep their high byte.
// Every chunk's CRC and the image data's Adler-32 are checked, and the error says why a
// file is refused.
Result<RgbaImage> decodePng(std::span<const std::uint8_t> bytes);

}  // namespace scrollcap
