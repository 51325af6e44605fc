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

// Decodes any PNG into RGBA with bounds (0, 0)–(width, height).
Result<RgbaImage> decodePng(std::span<const std::uint8_t> bytes);

}  // namespace scrollcap
