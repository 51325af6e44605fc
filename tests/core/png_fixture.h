#pragma once
// PNG files put together byte by byte, valid or broken on purpose, without our encoder.
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace scrollcap::testing {

using Bytes = std::vector<std::uint8_t>;

inline void append32(Bytes& out, std::uint32_t x) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(x >> shift));
}

// A chunk with its length and CRC; `crcFlip` is xor-ed into the CRC to break it.
inline Bytes pngChunk(std::string_view type, std::span<const std::uint8_t> data, std::uint32_t crcFlip = 0) {
  Bytes out;
  append32(out, std::uint32_t(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + 4, uInt(out.size() - 4));
  append32(out, std::uint32_t(crc) ^ crcFlip);
  return out;
}

// IHDR's contents.
inline Bytes pngHeader(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0) {
  Bytes out;
  append32(out, width);
  append32(out, height);
  out.insert(out.end(), {std::uint8_t(depth), std::uint8_t(colour), 0, 0, std::uint8_t(interlace)});
  return out;
}

// `raw` as a zlib stream; level 0 stores it in blocks that hold its bytes as they are.
inline Bytes zlibStream(std::span<const std::uint8_t> raw, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), level) != Z_OK) return {};
  out.resize(size);
  return out;
}

// The signature, then the chunks as given.
inline Bytes pngFile(std::initializer_list<Bytes> chunks) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

}  // namespace scrollcap::testing
