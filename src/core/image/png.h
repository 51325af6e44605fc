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

// PNG bytes in the parts they were made in, joined only where they are written.
struct pngParts {
  std::vector<std::vector<std::uint8_t>> parts;
  std::size_t size() const;
  [[nodiscard]] Status writeTo(OutputStream& out) const;
  std::vector<std::uint8_t> joined() const;
};

namespace png_internal {
struct Piece;
}

// Encodes a picture while it is still growing downwards: rows that are final are filtered
// and compressed as they come (the compressed data does not depend on the height, which
// goes into the header at the end). Decodes to the same pixels as encodePng of the
// finished picture. The rows given must stay where they are and unchanged until finish.
//
// Rows that are not final yet may be compressed ahead, as the picture would end were it
// finished now; what was made of them is kept until the caller says they changed, and is
// taken as it is where the finished picture has the same rows. The file is the same either
// way, byte for byte.
class pngRowStream {
 public:
  // `threads`: most threads to compress with; 0 for as many as the CPU has, capped.
  explicit pngRowStream(int width, unsigned threads = 0);
  ~pngRowStream();
  pngRowStream(const pngRowStream&) = delete;
  pngRowStream& operator=(const pngRowStream&) = delete;
  // `picture`'s rows [0, its height) are final; whole pieces of them are compressed now.
  [[nodiscard]] Status advance(const RgbaImage& picture);
  // `picture` is the picture as it would be finished now: its rows from rowsDone() on are
  // compressed ahead. They must stay where they are; when any of them changes, changed().
  [[nodiscard]] Status ahead(const RgbaImage& picture);
  // Rows from `y` on are no longer those given to ahead(): what was made of them is dropped.
  void changed(int y);
  // `picture` is the finished picture, whose first rows were given before.
  [[nodiscard]] Result<pngParts> finish(const RgbaImage& picture);
  int rowsDone() const { return next_; }

 private:
  // The pieces of rows [rowsDone(), upTo), with those made ahead that match filled in.
  std::vector<png_internal::Piece> cut(int upTo, bool final);
  [[nodiscard]] Status compress(const RgbaImage& picture, int upTo, bool final);
  int width_;
  unsigned threads_;
  int pieceRows_;
  int next_ = 0;  // the first row not compressed yet
  unsigned long adler_ = 1;
  pngParts out_;  // the IDAT chunks so far; the header goes in front at the end
  std::vector<png_internal::Piece> ahead_;  // made ahead, from rowsDone() on
};

// The most RGBA bytes decodePng produces: 1 GiB, width × height × 4. A small file can
// declare a picture of many gigabytes; larger ones are refused before anything is allocated.
inline constexpr std::uint64_t maxDecodedPngBytes = std::uint64_t(1) << 30;

// Decodes any valid PNG (every bit depth and colour type, palettes, transparency, Adam7)
// into 8-bit RGBA with bounds (0, 0)–(width, height); 16-bit samples keep their high byte.
// Every chunk's CRC and the image data's Adler-32 are checked, and the error says why a
// file is refused.
Result<RgbaImage> decodePng(std::span<const std::uint8_t> bytes);

}  // namespace scrollcap
