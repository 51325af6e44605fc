#include "core/image/png.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace scrollcap {
namespace {

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(x >> 24); v.push_back(x >> 16); v.push_back(x >> 8); v.push_back(x);
}

Status chunk(OutputStream& out, const char* type, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> head;
  put32(head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  std::vector<std::uint8_t> tail;
  put32(tail, static_cast<std::uint32_t>(crc));
  if (auto s = out.write(head); !s) return s;
  if (auto s = out.write(data); !s) return s;
  return out.write(tail);
}

}  // namespace

Status encodePng(const RgbaImage& image, OutputStream& out) {
  static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (auto s = out.write(signature); !s) return s;
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, image.width());
  put32(ihdr, image.height());
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  if (auto s = chunk(out, "IHDR", ihdr); !s) return s;
  const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * image.height());
  for (int y = image.bounds().y0; y < image.bounds().y1; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.row(y), image.row(y) + rowBytes);
  }
  uLongf size = compressBound(raw.size());
  std::vector<std::uint8_t> z(size);
  if (compress2(z.data(), &size, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
    return fail("PNG 编码失败");
  z.resize(size);
  if (auto s = chunk(out, "IDAT", z); !s) return s;
  return chunk(out, "IEND", {});
}

Result<std::vector<std::uint8_t>> encodePngBytes(const RgbaImage& image) {
  MemoryStream m;
  if (auto s = encodePng(image, m); !s) return std::unexpected(s.error());
  return std::move(m.bytes());
}

}  // namespace scrollcap
