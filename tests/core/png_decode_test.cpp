// The decoder on files made here sample by sample: every colour type, bit depth and
// transparency, with and without interlacing, against the RGBA the samples stand for; and
// broken files, each refused with its own reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/image/png.h"
#include "png_fixture.h"
#include "support/noise.h"

namespace scrollcap {
namespace {

using namespace scrollcap::testing;

// Builds PNG files in memory together with the pixels they must decode to, and holds decodePng
// against both. A Format goes into makePicture, which draws random samples, works out their RGBA
// directly, then packs, filters, compresses and wraps the same samples into chunks. The two
// results travel together as a Picture, and firstDifference compares the decoder's image with the
// expected one. Refusals are tested from a small good file whose parts are altered and put
// together again, with the whole error text compared. The random content depends only on the seed,
// so a failure repeats exactly.
struct Format {
  // `colour` is the PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA) and
  // `depth` the bits per sample, not per pixel.
  int colour, depth;
  // `transparency` asks for a tRNS chunk: alphas for palette entries in type 3, one transparent
  // colour in types 0 and 2.
  bool interlaced, transparency;
};

// Samples stored per pixel. Types 0 and 3 share the default, since a palette pixel is a single
// index whatever its colour expands to.
int channelsOf(int colour) {
  switch (colour) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// The textbook form, deliberately unlike the program's.
std::uint8_t paeth(int a, int b, int c) {
  // Ties go to a, then b, then c, and the decoder must break them alike. With a=6, b=12, c=10:
  // p=8, so pa=2, pb=4, pc=2, and a wins over c although both are equally near.
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return std::uint8_t(a);
  return std::uint8_t(pb <= pc ? b : c);
}

// Filters `row` in place with `type`; `prev` is the unfiltered row above.
void filterRow(int type, const Bytes& prev, Bytes& row, std::size_t stride) {
  // Predictions use the unfiltered bytes to the left, which writing into `row` would already have
  // replaced, hence the copy.
  const Bytes raw = row;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // The first `stride` bytes have no pixel to their left, so a and c count as 0 there. `prev`
    // must be at least as long as `row`.
    const int a = i >= stride ? raw[i - stride] : 0, b = prev[i], c = i >= stride ? prev[i - stride] : 0;
    // The average is taken in int, so the sum does not wrap at 256: 200 and 100 give 150.
    const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
    // The difference is kept modulo 256: 3 with a prediction of 10 is stored as 249, and adding 10
    // again wraps back to 3.
    row[i] = std::uint8_t(raw[i] - predicted);
  }
}

// `expected` is computed from the samples and never from `file`, so a mistake in packing or
// filtering shows up as a mismatch.
struct Picture {
  Bytes file;
  RgbaImage expected;
};

// Random samples in `format`, their RGBA, and a file holding them: rows filtered with every
// filter in turn, the image data spread over several IDAT chunks (one of them empty), and
// ancillary chunks to pass over.
Picture makePicture(const Format& f, int width, int height, std::uint32_t seed) {
  Noise n{seed};
  const int channels = channelsOf(f.colour);
  // Largest sample value at this depth; being all ones, it also serves as the mask for random
  // samples.
  const unsigned top = (1u << f.depth) - 1;
  // Sixteen-bit samples keep their high byte. Smaller depths are stretched to 0..255 without
  // rounding, as 1, 3, 15 and 255 all divide 255: at 2 bits the sample 1 becomes 85.
  const auto eight = [&](unsigned v) { return std::uint8_t(f.depth == 16 ? v >> 8 : v * 255 / top); };

  Bytes palette, paletteAlpha;
  // At 8 bits the palette stops at 200 entries, shorter than the range of the index, so indices
  // are later drawn modulo `colours` rather than masked.
  const int colours = f.depth == 8 ? 200 : 1 << f.depth;
  if (f.colour == 3) {
    for (int i = 0; i < colours * 3; ++i) palette.push_back(std::uint8_t(n.word()));
    // Above depth 1 this gives fewer alphas than colours (101 for 200), so entries without an
    // alpha are covered too. At depth 1 both colours get one.
    if (f.transparency)
      for (int i = 0; i < colours / 2 + 1; ++i) paletteAlpha.push_back(std::uint8_t(n.word()));
  }
  std::vector<unsigned> key(channels);
  // The transparent colour, at the samples' own depth. Palette pictures draw it too but do not use
  // it.
  for (unsigned& k : key) k = n.word() & top;

  // samples[(y * width + x) * channels + c]
  std::vector<unsigned> samples(std::size_t(width) * height * channels);
  RgbaImage expected(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned* s = &samples[(std::size_t(y) * width + x) * channels];
      for (int c = 0; c < channels; ++c) s[c] = f.colour == 3 ? n.word() % colours : n.word() & top;
      // Some pixels are the transparent colour, some differ from it in one low bit only.
      if (f.transparency && (f.colour == 0 || f.colour == 2) && (x + y) % 3 != 2)
        for (int c = 0; c < channels; ++c) s[c] = key[c] ^ ((x + y) % 3 == 1 && c == channels - 1);
      std::uint8_t* out = expected.at(x, y);
      switch (f.colour) {
        case 3:
          for (int c = 0; c < 3; ++c) out[c] = palette[s[0] * 3 + c];
          // Entries past the end of the alpha list are opaque; without tRNS the list is empty and
          // so all are.
          out[3] = s[0] < paletteAlpha.size() ? paletteAlpha[s[0]] : 255;
          break;
        case 0:
        case 4:
          out[0] = out[1] = out[2] = eight(s[0]);
          out[3] = f.colour == 4 ? eight(s[1]) : 255;
          break;
        default:
          for (int c = 0; c < 3; ++c) out[c] = eight(s[c]);
          out[3] = f.colour == 6 ? eight(s[3]) : 255;
      }
      // The key is compared at full depth, before reduction to 8 bits. At 16 bits 0x1234 and
      // 0x1235 both show as 0x12, yet only the one equal to the key is transparent. Random pixels
      // that happen to hit the key count as well, which is common at depth 1. Only the alpha is
      // cleared; the colour stays.
      if (f.transparency && (f.colour == 0 || f.colour == 2) && std::equal(key.begin(), key.end(), s)) out[3] = 0;
    }

  // A pass takes the pixels at x0, x0+dx, ... of the rows y0, y0+dy, ... and is stored as a small
  // picture of its own.
  struct Pass {
    int x0, y0, dx, dy;
  };
  // A picture without interlacing is one pass over all pixels, so the loop below serves both
  // cases.
  std::vector<Pass> passes{{0, 0, 1, 1}};
  if (f.interlaced)
    passes = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  // `stride` is the distance in bytes to the matching byte of the previous pixel, at least 1:
  // 16-bit RGB gives 6, and 1-bit grey gives 1, where the filter works on whole bytes of several
  // pixels.
  const std::size_t bits = std::size_t(channels) * f.depth, stride = bits < 8 ? 1 : bits / 8;
  Bytes raw;
  // The starting filter varies with the seed and the count runs on across passes, so even one-row
  // pictures meet different filters from seed to seed.
  int filter = int(seed % 5);
  for (const Pass& p : passes) {
    // Rounded up, so a last partial step still counts: width 5 with x0=1, dx=2 gives 2 columns, 1
    // and 3. The test on x0 comes first because a pass may start beyond the picture.
    const int w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
    const int h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
    // An empty pass leaves nothing in the stream, not even filter bytes.
    if (w == 0 || h == 0) continue;
    // Rows are padded to whole bytes, and the row above a pass's first row is zeros, not the last
    // row of the pass before.
    Bytes prev((w * bits + 7) / 8, 0);
    for (int r = 0; r < h; ++r) {
      Bytes row(prev.size(), 0);
      std::size_t bit = 0;
      for (int i = 0; i < w; ++i)
        for (int c = 0; c < channels; ++c, bit += f.depth) {
          // Maps column i, row r of the pass back to its place in the full picture.
          const unsigned v = samples[(std::size_t(p.y0 + r * p.dy) * width + p.x0 + i * p.dx) * channels + c];
          if (f.depth == 16) {
            // Sixteen-bit samples are stored high byte first.
            row[bit / 8] = std::uint8_t(v >> 8);
            row[bit / 8 + 1] = std::uint8_t(v);
          } else {
            // Samples fill a byte from its high end: at depth 2 the second sample, at bit 2, is
            // shifted left by 4. The OR relies on `row` starting as zeros; at depth 8 the shift is
            // 0.
            row[bit / 8] |= std::uint8_t(v << (8 - f.depth - bit % 8));
          }
        }
      // Filtering works on a copy because the next row is predicted from this one unfiltered.
      Bytes filtered = row;
      filter = (filter + 1) % 5;
      filterRow(filter, prev, filtered, stride);
      raw.push_back(std::uint8_t(filter));
      raw.insert(raw.end(), filtered.begin(), filtered.end());
      prev = row;
    }
  }

  const Bytes z = zlibStream(raw);
  // The cuts ignore the stream's structure, so a decoder has to join the chunks. The last piece
  // takes the remainder: 100 bytes become 33, 33 and 34.
  const std::size_t third = z.size() / 3;
  Bytes keyChunk;
  // tRNS holds two bytes per channel, high byte first, even when samples are narrower.
  for (unsigned k : key) keyChunk.insert(keyChunk.end(), {std::uint8_t(k >> 8), std::uint8_t(k)});
  const Bytes text{'T', 'i', 't', 'l', 'e', 0, 'x'};
  Bytes file =
      pngFile({pngChunk("IHDR", pngHeader(width, height, f.depth, f.colour, f.interlaced)), pngChunk("tEXt", text)});
  const auto add = [&](const Bytes& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
  // Order matters: PLTE has to precede tRNS, and both have to precede the first IDAT.
  if (f.colour == 3) add(pngChunk("PLTE", palette));
  if (f.transparency) add(pngChunk("tRNS", f.colour == 3 ? paletteAlpha : keyChunk));
  add(pngChunk("IDAT", std::span(z).first(third)));
  add(pngChunk("IDAT", Bytes{}));
  add(pngChunk("IDAT", std::span(z).subspan(third, third)));
  add(pngChunk("IDAT", std::span(z).subspan(2 * third)));
  add(pngChunk("tIME", Bytes{7, 234, 12, 15, 17, 0, 0}));
  add(pngChunk("IEND", Bytes{}));
  return {file, expected};
}

// Empty when the images agree; otherwise the first differing pixel in reading order, its channels
// as got/wanted. Sizes are compared first, so the loops stay inside both images.
std::string firstDifference(const RgbaImage& got, const RgbaImage& want) {
  if (got.width() != want.width() || got.height() != want.height())
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height());
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      if (std::memcmp(got.at(x, y), want.at(x, y), 4) != 0) {
        std::string s = "pixel " + std::to_string(x) + "," + std::to_string(y) + ":";
        for (int c = 0; c < 4; ++c) s += " " + std::to_string(got.at(x, y)[c]) + "/" + std::to_string(want.at(x, y)[c]);
        return s;
      }
  return "";
}

// Runs the valid combinations of colour type, depth, interlacing and tRNS at three sizes.
TEST(PngDecode, EveryFormatGivesTheRgbaOfItsSamples) {
  const std::vector<std::pair<int, std::vector<int>>> depths = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  // 1x1 and 5x3 leave some of Adam7's passes empty; 37x21 fills them all, with partial bytes.
  const std::pair<int, int> sizes[] = {{1, 1}, {5, 3}, {37, 21}};
  // Raised for each picture, so that samples, palette and first filter vary.
  std::uint32_t seed = 1;
  for (const auto& [colour, list] : depths)
    for (const int depth : list)
      for (const bool interlaced : {false, true})
        for (const bool transparency : {false, true}) {
          if (transparency && (colour == 4 || colour == 6)) continue;  // they carry alpha already
          for (const auto& [w, h] : sizes) {
            const Format f{colour, depth, interlaced, transparency};
            SCOPED_TRACE("colour " + std::to_string(colour) + ", depth " + std::to_string(depth) +
                         (interlaced ? ", interlaced" : "") + (transparency ? ", tRNS" : "") + ", " +
                         std::to_string(w) + "x" + std::to_string(h));
            const Picture p = makePicture(f, w, h, seed++);
            const Result<RgbaImage> got = decodePng(p.file);
            // Needed before `*got` is read. It ends the whole test at the first refusal, whereas
            // differing pixels are reported and the loops go on.
            ASSERT_TRUE(got.has_value()) << got.error().text();
            EXPECT_EQ(firstDifference(*got, p.expected), "");
          }
        }
}

// Rows of 8-bit RGB with filter type 0, so in a stored block each pixel byte is in the file as is.
Bytes rgbRows(int width, int height) {
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    // For the 16x8 picture used below the values run from 200 down to 104, so nothing wraps, and a
    // row takes 1 + 16 * 3 = 49 bytes.
    for (int i = 0; i < width * 3; ++i) raw.push_back(std::uint8_t(200 - y * 7 - i));
  }
  return raw;
}

// pngChunk recomputes the CRC over altered contents, so a fault inside a chunk is not masked by a
// checksum error; cases about the CRC itself pass a flip or change the finished file.
TEST(PngDecode, RefusesBrokenFilesAndSaysWhy) {
  const Bytes raw = rgbRows(16, 8);
  const Bytes header = pngHeader(16, 8, 8, 2);
  const Bytes stored = zlibStream(raw, 0);
  const Bytes ihdr = pngChunk("IHDR", header), idat = pngChunk("IDAT", stored), iend = pngChunk("IEND", {});
  const Bytes good = pngFile({ihdr, idat, iend});
  {
    // The unaltered file must decode first, otherwise the refusals below would prove nothing.
    const Result<RgbaImage> decoded = decodePng(good);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    // Green of the second pixel is byte 4 of row 0, hence 200 - 4.
    EXPECT_EQ(decoded->at(1, 0)[1], 200 - 4);
  }
  const auto changed = [](Bytes b, std::size_t at, std::uint8_t flip) {
    b[at] ^= flip;
    return b;
  };
  const auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + size); };
  const auto withHeader = [&](Bytes h) { return pngFile({pngChunk("IHDR", h), idat, iend}); };
  // Offsets within IHDR's contents: width and height take 0 to 7, then come depth 8, colour type
  // 9, compression 10, filter 11 and interlace 12.
  const auto withHeaderByte = [&](std::size_t at, std::uint8_t value) {
    Bytes h = header;
    h[at] = value;
    return withHeader(h);
  };
  const auto withData = [&](const Bytes& z) { return pngFile({ihdr, pngChunk("IDAT", z), iend}); };
  // 2 bytes of zlib header and 5 of stored-block header, then the filter byte of row 0.
  const std::size_t firstPixelByte = 2 + 5 + 1;
  Bytes extraRow = raw, badFilter = raw, fewerRows(raw.begin(), raw.end() - 49), afterStream = stored;
  extraRow.insert(extraRow.end(), raw.begin(), raw.begin() + 49);
  // Byte 49 is the filter byte of row 1; 5 is the first value past the valid 0 to 4.
  badFilter[49] = 5;
  afterStream.push_back(0);
  Bytes presetDictionary = stored;
  // The two header bytes read as one number must be a multiple of 31: 0x78bb is 30907, or 31 *
  // 997.
  presetDictionary[1] = 0xbb;  // FDICT set, header check still valid
  const Bytes palette{1, 2, 3, 4, 5, 6};
  Bytes paletteIndices;  // 4x2 indices 0..2 of a two-colour palette
  for (int i = 0; i < 2; ++i) paletteIndices.insert(paletteIndices.end(), {0, 0, 1, 2, 0});
  // Far too little data for the 16384x16384 picture it is declared as.
  const Bytes hugeData = zlibStream(Bytes(100, 0));
  Bytes overlong = pngFile({ihdr});
  // Written by hand, as pngChunk takes the length from the data. The length is 2^31, one over the
  // limit, and must be refused as such rather than as a truncated file.
  overlong.insert(overlong.end(), {0x80, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string text = "just text";
  // Shared start of the messages about damaged contents; the other kinds of refusal are written
  // out in full.
  const std::string damaged = "PNG 文件已损坏：";

  // `label` names the case in a failure, and `says` is the complete message expected.
  struct Case {
    const char* label;
    Bytes file;
    std::string says;
  };
  // clang-format off
  const Case cases[] = {
      // Not a PNG at all.
      {"empty", {}, "不是 PNG 图片"},
      {"text", Bytes(text.begin(), text.end()), "不是 PNG 图片"},
      {"signature's CR LF made LF", [&] { Bytes b = good; b.erase(b.begin() + 4); return b; }(), "不是 PNG 图片"},
      {"cut inside the signature", cut(5), "不是 PNG 图片"},

      // Checksums.
      {"IHDR CRC", pngFile({pngChunk("IHDR", header, 1), idat, iend}), damaged + "IHDR 块的 CRC 校验和不符"},
      {"a byte of IDAT changed", changed(good, 33 + 8 + firstPixelByte, 0x40), damaged + "IDAT 块的 CRC 校验和不符"},
      {"IEND CRC", pngFile({ihdr, idat, pngChunk("IEND", {}, 0x80000000)}), damaged + "IEND 块的 CRC 校验和不符"},
      {"ancillary chunk CRC", pngFile({ihdr, pngChunk("tEXt", Bytes{'a', 0, 'b'}, 4), idat, iend}),
       damaged + "tEXt 块的 CRC 校验和不符"},
      {"stored pixel byte changed, chunk CRC made to match", withData(changed(stored, firstPixelByte + 4, 0xff)),
       damaged + "图像数据的 Adler-32 校验和不符"},
      {"Adler-32 changed", withData(changed(stored, stored.size() - 1, 1)), damaged + "图像数据的 Adler-32 校验和不符"},

      // The compressed data.
      {"reserved deflate block type", withData(Bytes{0x78, 0x01, 0x07, 0, 0}), damaged + "压缩的图像数据无法解压"},
      {"not deflate", withData(changed(stored, 0, 0x01)), damaged + "压缩的图像数据无法解压"},
      {"preset dictionary", withData(presetDictionary), damaged + "压缩的图像数据无法解压"},
      {"zlib stream cut", withData(Bytes(stored.begin(), stored.end() - 10)), damaged + "压缩的图像数据不完整"},
      {"zlib stream without its Adler-32", withData(Bytes(stored.begin(), stored.end() - 4)),
       damaged + "压缩的图像数据不完整"},
      {"a row missing", withData(zlibStream(fewerRows)), damaged + "图像数据少于图片尺寸所需"},
      {"a row too many", withData(zlibStream(extraRow)), damaged + "图像数据多于图片尺寸所需"},
      {"a byte after the zlib stream", withData(afterStream), damaged + "压缩的图像数据之后还有多余的字节"},
      {"filter type 5", withData(zlibStream(badFilter)), damaged + "行滤波类型 5 无效"},
      {"palette index past the palette",
       pngFile({pngChunk("IHDR", pngHeader(4, 2, 8, 3)), pngChunk("PLTE", palette), pngChunk("IDAT", zlibStream(paletteIndices)), iend}),
       damaged + "调色板索引 2 超出调色板的 2 种颜色"},

      // Truncated files.
      {"cut inside IHDR", cut(8 + 8 + 5), "PNG 文件不完整：在 IHDR 块中间结束"},
      {"cut inside IDAT", cut(good.size() - 12 - 5), "PNG 文件不完整：在 IDAT 块中间结束"},
      {"cut before IEND", cut(good.size() - 12), "PNG 文件不完整：缺少结尾的 IEND 块"},
      {"cut inside IEND's length and type", cut(good.size() - 7), "PNG 文件不完整：在块头中间结束"},
      {"cut inside IEND's CRC", cut(good.size() - 2), "PNG 文件不完整：在 IEND 块中间结束"},

      // Chunks.
      {"chunk type with a digit", pngFile({ihdr, pngChunk("ID4T", stored), iend}), damaged + "块类型无效"},
      {"chunk length over 2^31 - 1", overlong, damaged + "IDAT 块的长度无效"},
      {"IDAT first", pngFile({idat, ihdr, iend}), "PNG 文件结构无效：第一个块不是 IHDR"},
      {"IHDR twice", pngFile({ihdr, ihdr, idat, iend}), "PNG 文件结构无效：IHDR 块重复"},
      {"no IDAT", pngFile({ihdr, iend}), "PNG 文件结构无效：缺少 IDAT 块"},
      {"IDAT chunks apart",
       pngFile({ihdr, pngChunk("IDAT", std::span(stored).first(20)), pngChunk("tEXt", Bytes{'a', 0, 'b'}),
                pngChunk("IDAT", std::span(stored).subspan(20)), iend}),
       "PNG 文件结构无效：IDAT 块不连续"},
      {"palette picture without PLTE", pngFile({pngChunk("IHDR", pngHeader(4, 2, 8, 3)), pngChunk("IDAT", zlibStream(paletteIndices)), iend}),
       "PNG 文件结构无效：缺少调色板（PLTE 块）"},
      {"PLTE of 4 bytes", pngFile({pngChunk("IHDR", pngHeader(4, 2, 8, 3)), pngChunk("PLTE", Bytes{1, 2, 3, 4}), idat, iend}),
       "PNG 文件结构无效：PLTE 块的长度无效"},
      {"tRNS of RGB with 2 bytes", pngFile({ihdr, pngChunk("tRNS", Bytes{0, 1}), idat, iend}), "PNG 文件结构无效：tRNS 块无效"},
      {"unknown critical chunk", pngFile({ihdr, pngChunk("ABCD", Bytes{}), idat, iend}), "PNG 文件含有无法识别的关键块 ABCD"},

      // Header values.
      {"IHDR of 12 bytes", withHeader(Bytes(header.begin(), header.end() - 1)), "PNG 文件头无效：IHDR 块的长度不是 13"},
      {"width 0", withHeader(pngHeader(0, 8, 8, 2)), "PNG 文件头无效：宽度或高度为 0"},
      {"height 2^31", withHeader(pngHeader(1, 0x80000000, 8, 2)), "PNG 文件头无效：宽度或高度超过 2147483647"},
      {"colour type 5", withHeaderByte(9, 5), "PNG 文件头无效：未知的颜色类型 5"},
      {"RGB of 4 bits", withHeaderByte(8, 4), "PNG 文件头无效：颜色类型 2 不能使用位深 4"},
      {"palette of 16 bits", withHeader(pngHeader(16, 8, 16, 3)), "PNG 文件头无效：颜色类型 3 不能使用位深 16"},
      {"compression method 1", withHeaderByte(10, 1), "PNG 文件头无效：未知的压缩方法 1"},
      {"filter method 1", withHeaderByte(11, 1), "PNG 文件头无效：未知的滤波方法 1"},
      {"interlace method 2", withHeaderByte(12, 2), "PNG 文件头无效：未知的隔行扫描方法 2"},

      // Sizes: refused before the picture is allocated (which would abort under the sanitizer).
      {"one row past 1 GiB", withHeader(pngHeader(16384, 16385, 8, 6)),
       "图片太大（16384×16385），最多解码 268435456 个像素（1 GiB RGBA）"},
      {"the largest declarable", withHeader(pngHeader(0x7fffffff, 0x7fffffff, 16, 6)),
       "图片太大（2147483647×2147483647），最多解码 268435456 个像素（1 GiB RGBA）"},
      {"1 GiB exactly, from 100 bytes", pngFile({pngChunk("IHDR", pngHeader(16384, 16384, 8, 6)), pngChunk("IDAT", hugeData), iend}),
       damaged + "图像数据少于图片尺寸所需"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<RgbaImage> got = decodePng(c.file);
    ASSERT_FALSE(got.has_value());
    // Comparing the full text catches a file refused for the wrong reason.
    EXPECT_EQ(got.error().text(), c.says);
  }
}

TEST(PngDecode, AnythingAfterIendIsNotThePictures) {
  const Picture p = makePicture({6, 8, false, false}, 9, 4, 99);
  Bytes file = p.file;
  // Seven bytes are too few for a chunk's length and type, so a decoder reading on past IEND would
  // report a truncated file here.
  file.insert(file.end(), {'t', 'r', 'a', 'i', 'l', 'e', 'r'});
  const Result<RgbaImage> got = decodePng(file);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(firstDifference(*got, p.expected), "");
}

}  // namespace
}  // namespace scrollcap
