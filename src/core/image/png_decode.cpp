// Our PNG decoder over zlib. Frames and clipboard pictures come from elsewhere, so nothing
// in a file is trusted: every chunk's CRC is checked before its contents are used, the
// image data's Adler-32 after it is inflated, and the declared size is bounded before the
// picture is allocated. A refused file gets a reason the user can act on.
//
// The chunks are walked once to check them and find the image data; then the data is
// inflated a row at a time straight into the picture, so the filtered rows never exist
// whole in memory.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/png.h"
#include "core/image/png_predict.h"

namespace scrollcap {
namespace {

using u8 = std::uint8_t;
using png_internal::Filter;

// ---- why a file is refused: every text the decoder gives ------------------------------

namespace says {

const std::string damaged = "PNG 文件已损坏：";
std::string dimensions(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + "×" + std::to_string(h); }

const char* const notPng = "不是 PNG 图片";
std::string truncated(const std::string& where) { return "PNG 文件不完整：" + where; }
std::string endsInChunk(const std::string& chunk) { return truncated("在 " + chunk + " 块中间结束"); }
const std::string endsInChunkHeader = truncated("在块头中间结束");
const std::string noEnd = truncated("缺少结尾的 IEND 块");

std::string crcMismatch(const std::string& chunk) { return damaged + chunk + " 块的 CRC 校验和不符"; }
const std::string badChunkType = damaged + "块类型无效";
std::string badChunkLength(const std::string& chunk) { return damaged + chunk + " 块的长度无效"; }
const std::string adlerMismatch = damaged + "图像数据的 Adler-32 校验和不符";
const std::string undecompressable = damaged + "压缩的图像数据无法解压";
const std::string compressedDataCut = damaged + "压缩的图像数据不完整";
const std::string tooLittleData = damaged + "图像数据少于图片尺寸所需";
const std::string tooMuchData = damaged + "图像数据多于图片尺寸所需";
const std::string bytesAfterData = damaged + "压缩的图像数据之后还有多余的字节";
std::string badFilter(int type) { return damaged + "行滤波类型 " + std::to_string(type) + " 无效"; }
std::string paletteIndex(unsigned index, int colours) {
  return damaged + "调色板索引 " + std::to_string(index) + " 超出调色板的 " + std::to_string(colours) + " 种颜色";
}

std::string badHeader(const std::string& what) { return "PNG 文件头无效：" + what; }
std::string badStructure(const std::string& what) { return "PNG 文件结构无效：" + what; }
std::string unknownCriticalChunk(const std::string& chunk) { return "PNG 文件含有无法识别的关键块 " + chunk; }

std::string tooLarge(std::uint32_t w, std::uint32_t h) {
  static_assert(maxDecodedPngBytes % (std::uint64_t(1) << 30) == 0);
  return "图片太大（" + dimensions(w, h) + "），最多解码 " + std::to_string(maxDecodedPngBytes / 4) + " 个像素（" +
         std::to_string(maxDecodedPngBytes >> 30) + " GiB RGBA）";
}
std::string outOfMemory(std::uint32_t w, std::uint32_t h) {
  return "内存不足，无法解码 PNG 图片（" + dimensions(w, h) + "）";
}

}  // namespace says

// ---- the chunks ------------------------------------------------------------------------

constexpr std::array<u8, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;
// Deflate spends at least one bit on a match of at most 258 bytes, so no compressed byte
// stands for more than 8 × 258 bytes; image data smaller than that bound is cut short.
constexpr std::uint64_t kMaxDeflateRatio = 8 * 258;

std::uint32_t get32(const u8* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool isLetter(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Header {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
  bool interlaced = false;

  int channels() const {
    switch (colour) {
      case 2: return 3;
      case 4: return 2;
      case 6: return 4;
      default: return 1;
    }
  }
  std::size_t bitsPerPixel() const { return std::size_t(channels()) * depth; }
  // The distance in bytes to the corresponding byte of the pixel on the left, at least 1.
  std::size_t filterStride() const { return bitsPerPixel() < 8 ? 1 : bitsPerPixel() / 8; }
  std::size_t rowBytes(std::uint32_t pixels) const { return (std::size_t(pixels) * bitsPerPixel() + 7) / 8; }
};

std::optional<std::string> checkHeader(std::span<const u8> data, Header& h) {
  if (data.size() != 13) return says::badHeader("IHDR 块的长度不是 13");
  h.width = get32(&data[0]);
  h.height = get32(&data[4]);
  h.depth = data[8];
  h.colour = data[9];
  if (h.width == 0 || h.height == 0) return says::badHeader("宽度或高度为 0");
  if (h.width > kMaxChunkLength || h.height > kMaxChunkLength) return says::badHeader("宽度或高度超过 2147483647");
  bool depthFits = false;
  switch (h.colour) {
    case 0: depthFits = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16; break;
    case 3: depthFits = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8; break;
    case 2:
    case 4:
    case 6: depthFits = h.depth == 8 || h.depth == 16; break;
    default: return says::badHeader("未知的颜色类型 " + std::to_string(h.colour));
  }
  if (!depthFits)
    return says::badHeader("颜色类型 " + std::to_string(h.colour) + " 不能使用位深 " + std::to_string(h.depth));
  if (data[10] != 0) return says::badHeader("未知的压缩方法 " + std::to_string(data[10]));
  if (data[11] != 0) return says::badHeader("未知的滤波方法 " + std::to_string(data[11]));
  if (data[12] > 1) return says::badHeader("未知的隔行扫描方法 " + std::to_string(data[12]));
  h.interlaced = data[12] == 1;
  if (std::uint64_t(h.width) * h.height * 4 > maxDecodedPngBytes) return says::tooLarge(h.width, h.height);
  return std::nullopt;
}

// What the chunks say, checked; the image data stays in the file's bytes.
struct Png {
  Header header;
  std::array<std::array<u8, 4>, 256> palette{};
  int paletteSize = 0;
  // tRNS for grey and RGB pictures: the samples (as stored) of the transparent colour.
  std::optional<std::array<std::uint16_t, 3>> key;
  std::vector<std::span<const u8>> imageData;  // the IDAT chunks' contents, in order
  std::uint64_t imageDataBytes = 0;
};

std::optional<std::string> readPalette(std::span<const u8> data, Png& png) {
  if (data.empty() || data.size() % 3 != 0 || data.size() > 256 * 3) return says::badStructure("PLTE 块的长度无效");
  png.paletteSize = int(data.size() / 3);
  for (int i = 0; i < png.paletteSize; ++i) png.palette[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2], 255};
  return std::nullopt;
}

std::optional<std::string> readTransparency(std::span<const u8> data, Png& png) {
  const auto invalid = says::badStructure("tRNS 块无效");
  switch (png.header.colour) {
    case 3:
      if (png.paletteSize == 0) return says::badStructure("tRNS 块在 PLTE 块之前");
      if (data.size() > std::size_t(png.paletteSize)) return invalid;
      for (std::size_t i = 0; i < data.size(); ++i) png.palette[i][3] = data[i];
      return std::nullopt;
    case 0:
      if (data.size() != 2) return invalid;
      png.key = {std::uint16_t(data[0] << 8 | data[1]), 0, 0};
      return std::nullopt;
    case 2:
      if (data.size() != 6) return invalid;
      png.key = {std::uint16_t(data[0] << 8 | data[1]), std::uint16_t(data[2] << 8 | data[3]),
                 std::uint16_t(data[4] << 8 | data[5])};
      return std::nullopt;
    default: return std::nullopt;  // the picture has an alpha channel of its own: nothing to add
  }
}

// Walks the chunks from the signature to IEND; anything after IEND is not the picture's.
std::optional<std::string> readChunks(std::span<const u8> bytes, Png& png) {
  if (bytes.size() < kSignature.size() || std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) != 0)
    return says::notPng;
  bool haveHeader = false, inImageData = false, afterImageData = false, haveTransparency = false;
  std::size_t at = kSignature.size();
  for (;;) {
    if (bytes.size() - at < 8) return at == bytes.size() ? says::noEnd : says::endsInChunkHeader;
    const std::uint32_t length = get32(&bytes[at]);
    const u8* type = &bytes[at + 4];
    if (!isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2]) || !isLetter(type[3])) return says::badChunkType;
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (length > kMaxChunkLength) return says::badChunkLength(name);
    if (bytes.size() - at - 8 < std::size_t(length) + 4) return says::endsInChunk(name);
    const std::span<const u8> data = bytes.subspan(at + 8, length);
    if (crc32_z(crc32(0, type, 4), data.data(), data.size()) != get32(data.data() + length))
      return says::crcMismatch(name);
    at += 12 + std::size_t(length);

    if (!haveHeader && name != "IHDR") return says::badStructure("第一个块不是 IHDR");
    if (name == "IDAT") {
      if (afterImageData) return says::badStructure("IDAT 块不连续");
      inImageData = true;
      png.imageData.push_back(data);
      png.imageDataBytes += length;
      continue;
    }
    afterImageData = inImageData;
    std::optional<std::string> problem;
    if (name == "IHDR") {
      if (haveHeader) return says::badStructure("IHDR 块重复");
      haveHeader = true;
      problem = checkHeader(data, png.header);
    } else if (name == "IEND") {
      break;
    } else if (name == "PLTE") {
      if (png.paletteSize) return says::badStructure("PLTE 块重复");
      if (inImageData) return says::badStructure("PLTE 块在 IDAT 块之后");
      // Grey pictures have no use for a palette; for RGB it is only a suggestion.
      if (png.header.colour == 3) problem = readPalette(data, png);
    } else if (name == "tRNS") {
      if (haveTransparency) return says::badStructure("tRNS 块重复");
      if (inImageData) return says::badStructure("tRNS 块在 IDAT 块之后");
      haveTransparency = true;
      problem = readTransparency(data, png);
    } else if (type[0] & 0x20) {
      // Ancillary (lower case first letter): nothing the pixels depend on.
    } else {
      return says::unknownCriticalChunk(name);
    }
    if (problem) return problem;
  }
  if (!inImageData) return says::badStructure("缺少 IDAT 块");
  if (png.header.colour == 3 && png.paletteSize == 0) return says::badStructure("缺少调色板（PLTE 块）");
  return std::nullopt;
}

// ---- the image data ----------------------------------------------------------------------

// The zlib stream spread over the IDAT chunks. The deflate data is inflated raw and the
// Adler-32 checked here, so a damaged stream and a wrong checksum get different reasons.
class ImageData {
 public:
  explicit ImageData(const std::vector<std::span<const u8>>& parts) : parts_(parts) {}
  ~ImageData() {
    if (ready_) inflateEnd(&z_);
  }
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  Status open() {
    u8 head[2];
    if (!take(head, 2)) return fail(says::compressedDataCut);
    // Deflate with a window of at most 32 KB, a valid check, and no preset dictionary.
    if ((head[0] & 0x0f) != 8 || (head[0] >> 4) > 7 || (head[0] << 8 | head[1]) % 31 != 0 || (head[1] & 0x20))
      return fail(says::undecompressable);
    const int rc = inflateInit2(&z_, -15);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) return fail(says::undecompressable);
    ready_ = true;
    return {};
  }

  // Fills `out` with the next bytes of the inflated data.
  Status read(std::span<u8> out) {
    z_.next_out = out.data();
    z_.avail_out = uInt(out.size());
    while (z_.avail_out) {
      if (ended_) return fail(says::tooLittleData);
      if (auto s = step(); !s) return s;
    }
    adler_ = adler32_z(adler_, out.data(), out.size());
    return {};
  }

  // After the last row: the stream must end here, with the right Adler-32 and nothing after.
  Status finish() {
    u8 extra = 0;
    while (!ended_) {
      z_.next_out = &extra;
      z_.avail_out = 1;
      if (auto s = step(); !s) return s;
      if (z_.avail_out == 0) return fail(says::tooMuchData);
    }
    u8 trailer[4];
    if (!take(trailer, 4)) return fail(says::compressedDataCut);
    if (get32(trailer) != adler_) return fail(says::adlerMismatch);
    if (z_.avail_in) return fail(says::bytesAfterData);
    for (; next_ < parts_.size(); ++next_)
      if (!parts_[next_].empty()) return fail(says::bytesAfterData);
    return {};
  }

 private:
  // One call to inflate, with more input first if it has none.
  Status step() {
    if (z_.avail_in == 0 && !refill()) return fail(says::compressedDataCut);
    const int rc = inflate(&z_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) ended_ = true;
    else if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    else if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(says::undecompressable);
    return {};
  }

  bool refill() {
    while (next_ < parts_.size()) {
      const std::span<const u8> part = parts_[next_++];
      if (part.empty()) continue;
      z_.next_in = const_cast<u8*>(part.data());
      z_.avail_in = uInt(part.size());
      return true;
    }
    return false;
  }

  // Copies the next `n` bytes of the stream itself (header, trailer) into `out`.
  bool take(u8* out, std::size_t n) {
    for (; n; --n, ++out) {
      if (z_.avail_in == 0 && !refill()) return false;
      *out = *z_.next_in++;
      --z_.avail_in;
    }
    return true;
  }

  const std::vector<std::span<const u8>>& parts_;
  std::size_t next_ = 0;
  z_stream z_{};
  bool ready_ = false, ended_ = false;
  uLong adler_ = adler32(0, nullptr, 0);
};

template <Filter F>
void unfilterAs(const u8* prev, u8* cur, std::size_t n, std::size_t stride) {
  using png_internal::predict;
  std::size_t i = 0;
  for (; i < n && i < stride; ++i) cur[i] = u8(cur[i] + predict(F, 0, prev[i], 0));
  for (; i < n; ++i) cur[i] = u8(cur[i] + predict(F, cur[i - stride], prev[i], prev[i - stride]));
}

bool unfilter(u8 type, const u8* prev, u8* cur, std::size_t n, std::size_t stride) {
  switch (type) {
    case png_internal::kNone: return true;
    case png_internal::kSub: unfilterAs<png_internal::kSub>(prev, cur, n, stride); return true;
    case png_internal::kUp: unfilterAs<png_internal::kUp>(prev, cur, n, stride); return true;
    case png_internal::kAverage: unfilterAs<png_internal::kAverage>(prev, cur, n, stride); return true;
    case png_internal::kPaeth: unfilterAs<png_internal::kPaeth>(prev, cur, n, stride); return true;
    default: return false;
  }
}

// Turns one unfiltered row of `count` pixels into RGBA at `out`, `step` bytes apart. Returns
// a palette index past the palette's end, if the row has one.
std::optional<unsigned> expandRow(const Png& png, const u8* row, std::uint32_t count, u8* out, std::size_t step) {
  const int depth = png.header.depth;
  // Screenshots are almost always 8-bit grey, RGB or RGBA without tRNS: bytes as they are.
  if (depth == 8 && !png.key) {
    switch (png.header.colour) {
      case 0:
        for (std::uint32_t i = 0; i < count; ++i, out += step) out[0] = out[1] = out[2] = row[i], out[3] = 255;
        return std::nullopt;
      case 2:
        for (std::uint32_t i = 0; i < count; ++i, out += step, row += 3)
          out[0] = row[0], out[1] = row[1], out[2] = row[2], out[3] = 255;
        return std::nullopt;
      case 6:
        if (step == 4) {
          std::memcpy(out, row, std::size_t(count) * 4);
          return std::nullopt;
        }
        break;
    }
  }
  const unsigned mask = (1u << depth) - 1;
  const auto sample = [&](std::size_t k) -> unsigned {
    if (depth == 8) return row[k];
    if (depth == 16) return unsigned(row[2 * k]) << 8 | row[2 * k + 1];
    const std::size_t bit = k * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
  };
  // Low depths are stretched over 0–255 (a 2-bit 1 is 85); 16 bits keep the high byte.
  const auto eight = [&](unsigned v) { return u8(depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / mask); };
  for (std::uint32_t i = 0; i < count; ++i, out += step) {
    switch (png.header.colour) {
      case 0: {
        const unsigned g = sample(i);
        out[0] = out[1] = out[2] = eight(g);
        out[3] = png.key && g == (*png.key)[0] ? 0 : 255;
        break;
      }
      case 2: {
        const unsigned r = sample(3 * std::size_t(i)), g = sample(3 * std::size_t(i) + 1),
                       b = sample(3 * std::size_t(i) + 2);
        out[0] = eight(r);
        out[1] = eight(g);
        out[2] = eight(b);
        out[3] = png.key && r == (*png.key)[0] && g == (*png.key)[1] && b == (*png.key)[2] ? 0 : 255;
        break;
      }
      case 3: {
        const unsigned index = sample(i);
        if (index >= unsigned(png.paletteSize)) return index;
        std::memcpy(out, png.palette[index].data(), 4);
        break;
      }
      case 4:
        out[0] = out[1] = out[2] = eight(sample(2 * std::size_t(i)));
        out[3] = eight(sample(2 * std::size_t(i) + 1));
        break;
      default:
        for (int c = 0; c < 4; ++c) out[c] = eight(sample(4 * std::size_t(i) + c));
        break;
    }
  }
  return std::nullopt;
}

// A picture's rows as stored: the whole picture, or one of Adam7's seven passes.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
  std::uint32_t width(const Header& h) const { return h.width > x0 ? (h.width - x0 + dx - 1) / dx : 0; }
  std::uint32_t height(const Header& h) const { return h.height > y0 ? (h.height - y0 + dy - 1) / dy : 0; }
};
constexpr Pass kWhole{0, 0, 1, 1};
constexpr std::array<Pass, 7> kAdam7{
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

std::span<const Pass> passesOf(const Header& h) {
  if (h.interlaced) return kAdam7;
  return {&kWhole, 1};
}

Result<RgbaImage> decodePixels(const Png& png) {
  const Header& h = png.header;
  std::uint64_t inflated = 0;  // filter bytes and rows of every pass
  std::size_t widest = 0;
  for (const Pass& pass : passesOf(h)) {
    const std::uint32_t w = pass.width(h), rows = pass.height(h);
    if (w == 0 || rows == 0) continue;
    inflated += std::uint64_t(h.rowBytes(w) + 1) * rows;
    widest = std::max(widest, h.rowBytes(w));
  }
  // Refused before the picture is allocated: a few bytes cannot make a full-size picture.
  if (png.imageDataBytes * kMaxDeflateRatio < inflated) return fail(says::tooLittleData);

  ImageData data(png.imageData);
  if (auto s = data.open(); !s) return failed(s);
  RgbaImage image(int(h.width), int(h.height));
  // Each row with its filter byte in front; the first `previous` is the zero row above the top.
  std::vector<u8> rows(2 * (widest + 1));
  for (const Pass& pass : passesOf(h)) {
    const std::uint32_t w = pass.width(h), height = pass.height(h);
    if (w == 0 || height == 0) continue;
    const std::size_t n = h.rowBytes(w);
    u8* previous = rows.data();
    u8* current = previous + widest + 1;
    std::memset(previous, 0, n + 1);
    for (std::uint32_t r = 0; r < height; ++r) {
      if (auto s = data.read({current, n + 1}); !s) return failed(s);
      if (!unfilter(current[0], previous + 1, current + 1, n, h.filterStride()))
        return fail(says::badFilter(current[0]));
      const int y = int(pass.y0 + r * pass.dy);
      if (auto index = expandRow(png, current + 1, w, image.at(int(pass.x0), y), std::size_t(pass.dx) * 4))
        return fail(says::paletteIndex(*index, png.paletteSize));
      std::swap(previous, current);
    }
  }
  if (auto s = data.finish(); !s) return failed(s);
  return image;
}

}  // namespace

Result<RgbaImage> decodePng(std::span<const std::uint8_t> bytes) {
  Png png;
  try {
    if (auto problem = readChunks(bytes, png)) return fail(std::move(*problem));
    return decodePixels(png);
  } catch (const std::bad_alloc&) {
    return fail(says::outOfMemory(png.header.width, png.header.height));
  }
}

}  // namespace scrollcap
