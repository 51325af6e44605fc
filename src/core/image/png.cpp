// Our PNG encoder: 8-bit RGBA, libpng's adaptive row filter choice, zlib at its default level.
//
// It writes every screenshot, and long screenshots run to tens of thousands of rows, so the
// work is split. The image is cut into pieces of whole rows; each piece is filtered and
// deflated on its own thread as raw deflate data, primed with the 32 KB of filtered bytes
// that precede it so matches reach back across the cut as they would in one stream. Every
// piece but the last ends on a sync flush (byte aligned, no final block), so the pieces
// concatenate into one valid zlib stream; the Adler-32 is joined from the pieces'. Rows are
// filtered in small bands that stay in cache instead of into one image-sized buffer.
#include "core/image/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "core/image/png_encoder.h"

namespace scrollcap {
namespace png_internal {

// Rows [y0, y1) deflated on their own: primed with the filtered bytes before y0, ending on a
// sync flush, or with the stream's end when `last`.
struct Piece {
  int y0 = 0, y1 = 0;  // rows, image coordinates
  bool last = false;
  bool ready = false;  // deflated already: only to be written
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  z_off_t rawBytes = 0;
  std::optional<Error> error;
};

namespace {

using u8 = std::uint8_t;

// Small enough that a single screen splits into several pieces for the threads to share,
// large enough that the 32 KB priming and the flush per piece cost next to nothing.
constexpr std::size_t kDefaultPieceBytes = std::size_t(1) << 20;
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kBandBytes = 64 * 1024;
// Chunks stay far below PNG's 2^31 - 1 limit.
constexpr std::size_t kMaxChunkData = std::size_t(1) << 30;

const char* const kDeflateFailed = "PNG 压缩失败";

void put32(u8* p, std::uint32_t x) {
  p[0] = u8(x >> 24);
  p[1] = u8(x >> 16);
  p[2] = u8(x >> 8);
  p[3] = u8(x);
}

Status writeChunk(OutputStream& out, const char* type, std::span<const u8> data) {
  do {
    const std::span<const u8> part = data.first(std::min(data.size(), kMaxChunkData));
    data = data.subspan(part.size());
    std::array<u8, 8> head;
    put32(head.data(), std::uint32_t(part.size()));
    std::memcpy(head.data() + 4, type, 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (!part.empty()) crc = crc32_z(crc, part.data(), part.size());  // a null buffer would reset it
    std::array<u8, 4> tail;
    put32(tail.data(), std::uint32_t(crc));
    if (auto s = out.write(head); !s) return s;
    if (!part.empty())
      if (auto s = out.write(part); !s) return s;
    if (auto s = out.write(tail); !s) return s;
  } while (!data.empty());
  return {};
}

// One thread's filter and deflate state, reused across the pieces it takes.
class Compressor {
 public:
  Compressor(const RgbaImage& image, FilterKernel kernel)
      : image_(image), kernel_(kernel), rowBytes_(std::size_t(image.width()) * 4) {}
  ~Compressor() {
    if (ready_) deflateEnd(&z_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Fills piece.deflated, piece.adler and piece.rawBytes. When `stop` is set it returns
  // early, leaving the piece unfinished: the encoding has already failed.
  Status run(Piece& piece, const std::atomic<bool>& stop) {
    if (!ready_) {
      // Z_FILTERED: filtered rows are mostly small values, as libpng also assumes.
      if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return fail(kDeflateFailed);
      ready_ = true;
      zeros_.assign(rowBytes_, 0);
      bandRows_ = int(std::max<std::size_t>(1, kBandBytes / (rowBytes_ + 1)));
      band_.resize(std::size_t(bandRows_) * (rowBytes_ + 1));
    } else if (deflateReset(&z_) != Z_OK) {
      return fail(kDeflateFailed);
    }
    const int top = image_.bounds().y0;
    if (piece.y0 > top) {
      const int rows = int((kWindow + rowBytes_) / (rowBytes_ + 1));
      const int from = std::max(top, piece.y0 - rows);
      std::size_t size = 0;
      const std::span<const u8> bytes = filter(from, piece.y0, band_, size);
      const std::size_t n = std::min(kWindow, size);
      if (deflateSetDictionary(&z_, bytes.data() + size - n, uInt(n)) != Z_OK) return fail(kDeflateFailed);
    }
    const std::size_t guess = std::max<std::size_t>(4096, std::size_t(piece.y1 - piece.y0) * rowBytes_ / 16);
    piece.deflated.clear();
    piece.deflated.resize(std::max(guess, piece.deflated.capacity()));
    std::size_t used = 0;
    if (piece.y0 == top) {
      // zlib header: deflate, 32 KB window, default level, no dictionary.
      piece.deflated[0] = 0x78;
      piece.deflated[1] = 0x9c;
      used = 2;
    }
    uLong adler = adler32(0, nullptr, 0);
    for (int y = piece.y0; y < piece.y1; y += bandRows_) {
      if (stop.load(std::memory_order_relaxed)) return {};
      const int end = std::min(piece.y1, y + bandRows_);
      std::size_t size = 0;
      const std::span<const u8> bytes = filter(y, end, band_, size);
      adler = adler32_z(adler, bytes.data(), size);
      const int flush = end < piece.y1 ? Z_NO_FLUSH : piece.last ? Z_FINISH : Z_SYNC_FLUSH;
      z_.next_in = const_cast<u8*>(bytes.data());
      z_.avail_in = uInt(size);
      for (;;) {
        if (piece.deflated.size() - used < 1024) piece.deflated.resize(piece.deflated.size() * 2);
        const std::size_t room = std::min<std::size_t>(piece.deflated.size() - used, 1u << 30);
        z_.next_out = piece.deflated.data() + used;
        z_.avail_out = uInt(room);
        const int rc = deflate(&z_, flush);
        used += room - z_.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(kDeflateFailed);
        // Done with this band once the input is consumed and, when flushing, zlib had room to spare.
        if (z_.avail_in == 0 && z_.avail_out != 0 && flush != Z_FINISH) break;
      }
    }
    piece.deflated.resize(used);
    piece.adler = adler;
    piece.rawBytes = z_off_t(std::size_t(piece.y1 - piece.y0) * (rowBytes_ + 1));
    return {};
  }

 private:
  // Filters rows [y0, y1) into `buffer` (grown if needed); the bytes are its first `size`.
  std::span<const u8> filter(int y0, int y1, std::vector<u8>& buffer, std::size_t& size) {
    size = std::size_t(y1 - y0) * (rowBytes_ + 1);
    if (buffer.size() < size) buffer.resize(size);
    u8* out = buffer.data();
    for (int y = y0; y < y1; ++y, out += rowBytes_ + 1) {
      const u8* prev = y > image_.bounds().y0 ? image_.row(y - 1) : zeros_.data();
      filterRow(kernel_, prev, image_.row(y), rowBytes_, out);
    }
    return {buffer.data(), size};
  }

  const RgbaImage& image_;
  const FilterKernel kernel_;
  const std::size_t rowBytes_;
  z_stream z_{};
  bool ready_ = false;
  int bandRows_ = 1;
  std::vector<u8> zeros_, band_;
};

// Runs the compressors and hands finished pieces to `out` in order.
class Encoder {
 public:
  Encoder(const RgbaImage& image, const EncodeOptions& options) : image_(image) {
    kernel_ = options.kernel == FilterKernel::automatic ? bestKernel() : options.kernel;
    const std::size_t rowBytes = std::size_t(image.width()) * 4 + 1;
    const std::size_t target = options.pieceBytes ? options.pieceBytes : kDefaultPieceBytes;
    const std::size_t rows = std::size_t(image.height());
    // The cut depends on the image alone, so every machine writes the same file.
    const std::size_t count = std::clamp<std::size_t>((rows * rowBytes + target - 1) / target, 1, rows);
    pieces_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      pieces_[i].y0 = image.bounds().y0 + int(rows * i / count);
      pieces_[i].y1 = image.bounds().y0 + int(rows * (i + 1) / count);
    }
    pieces_.back().last = true;
    start(options);
  }

  // Given pieces of a longer stream, those `ready` already deflated. `adler` runs on from
  // the pieces before.
  Encoder(const RgbaImage& image, const EncodeOptions& options, std::vector<Piece> pieces, uLong adler)
      : image_(image), pieces_(std::move(pieces)), adler_(adler) {
    kernel_ = options.kernel == FilterKernel::automatic ? bestKernel() : options.kernel;
    start(options);
  }

  uLong adler() const { return adler_; }

  Status run(OutputStream& out) {
    if (threads_ > 1) {
      std::vector<std::jthread> workers;
      try {
        for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // Fewer threads than hoped for; those started take every piece between them.
      }
      if (!workers.empty()) {
        Status s = collect(out);
        stop_.store(true);
        return s;  // the workers join on the way out
      }
    }
    // One thread: compress and write each piece in turn, keeping one piece in memory.
    Compressor compressor(image_, kernel_);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      if (!pieces_[i].ready)
        if (auto s = compress(compressor, i); !s) return s;
      if (auto s = emit(out, pieces_[i]); !s) return s;
    }
    return {};
  }

  // Deflates the pieces not ready yet and keeps them, to be written later.
  Status compressOnly() {
    if (threads_ > 1) {
      {
        std::vector<std::jthread> workers;
        try {
          for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          // Those started take every piece between them; none started: this thread does.
        }
      }  // joined: every piece was taken
      for (const Piece& piece : pieces_)
        if (piece.error) return std::unexpected(*piece.error);
    }
    Compressor compressor(image_, kernel_);
    for (std::size_t i = 0; i < pieces_.size(); ++i)
      if (!pieces_[i].ready)
        if (auto s = compress(compressor, i); !s) return s;
    return {};
  }

  std::vector<Piece> takePieces() { return std::move(pieces_); }

 private:
  void start(const EncodeOptions& options) {
    done_.resize(pieces_.size());
    std::size_t toDo = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      done_[i] = pieces_[i].ready;
      toDo += !pieces_[i].ready;
    }
    unsigned threads = options.threads ? options.threads : std::min(kMaxThreads, std::thread::hardware_concurrency());
    threads_ = unsigned(std::min<std::size_t>(std::max(1u, threads), std::max<std::size_t>(1, toDo)));
  }

  Status compress(Compressor& compressor, std::size_t i) {
    try {
      {
        // Pages already touched by an earlier piece are cheaper than fresh ones.
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
          pieces_[i].deflated = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (auto s = compressor.run(pieces_[i], stop_); !s) return s;
      pieces_[i].ready = !stop_.load();
      return {};
    } catch (const std::bad_alloc&) {
      return fail("内存不足，无法编码 PNG 图片");
    }
  }

  void work() {
    std::optional<Compressor> compressor;
    for (;;) {
      const std::size_t i = next_.fetch_add(1);
      if (i >= pieces_.size() || stop_.load()) return;
      if (pieces_[i].ready) continue;
      Status s = fail(kDeflateFailed);
      try {
        if (!compressor) compressor.emplace(image_, kernel_);
        s = compress(*compressor, i);
      } catch (const std::bad_alloc&) {
        s = fail("内存不足，无法编码 PNG 图片");
      }
      {
        std::lock_guard lock(mutex_);
        if (!s) pieces_[i].error = s.error();
        done_[i] = true;
      }
      ready_.notify_all();
      // The others carry on: pieces before this one must still be written whole, and
      // collect() stops at this one.
      if (!s) return;
    }
  }

  Status collect(OutputStream& out) {
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return bool(done_[i]); });
      }
      Piece& piece = pieces_[i];
      if (piece.error) return std::unexpected(*piece.error);
      if (auto s = emit(out, piece); !s) return s;
    }
    return {};
  }

  // Writes a finished piece as an IDAT chunk, the zlib trailer after the last one.
  Status emit(OutputStream& out, Piece& piece) {
    adler_ = adler32_combine(adler_, piece.adler, piece.rawBytes);
    if (piece.last) {
      std::array<u8, 4> trailer;
      put32(trailer.data(), std::uint32_t(adler_));
      piece.deflated.insert(piece.deflated.end(), trailer.begin(), trailer.end());
    }
    Status s = writeChunk(out, "IDAT", piece.deflated);
    std::lock_guard lock(mutex_);
    if (spare_.size() <= threads_) spare_.push_back(std::move(piece.deflated));
    std::vector<u8>().swap(piece.deflated);
    return s;
  }

  const RgbaImage& image_;
  FilterKernel kernel_;
  std::vector<Piece> pieces_;
  uLong adler_ = 1;    // of the pieces emitted so far, and those before them
  unsigned threads_ = 1;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<char> done_;              // by piece, under mutex_
  std::vector<std::vector<u8>> spare_;  // written pieces' buffers, under mutex_
};

}  // namespace

namespace {

Status checkEncodable(const RgbaImage& image) {
  if (image.empty()) return fail("无法编码空白图片");
  // zlib counts input in 32-bit units and a row goes in whole.
  if (std::size_t(image.width()) * 4 + 1 > std::numeric_limits<uInt>::max() / 2)
    return fail("图片太宽，无法编码为 PNG");
  return {};
}

// The signature and the header chunk.
Status writeHead(const RgbaImage& image, OutputStream& out) {
  static constexpr std::array<u8, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (auto s = out.write(signature); !s) return s;
  std::array<u8, 13> ihdr{};
  put32(ihdr.data(), std::uint32_t(image.width()));
  put32(ihdr.data() + 4, std::uint32_t(image.height()));
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 6;  // RGBA
  // compression, filter method and interlace are all 0
  return writeChunk(out, "IHDR", ihdr);
}

}  // namespace

Status encodePng(const RgbaImage& image, OutputStream& out, const EncodeOptions& options) {
  if (auto s = checkEncodable(image); !s) return s;
  if (auto s = writeHead(image, out); !s) return s;
  Encoder encoder(image, options);
  if (auto s = encoder.run(out); !s) return s;
  return writeChunk(out, "IEND", {});
}

}  // namespace png_internal

namespace {

// Writes go into parts of about a megabyte: a long screenshot writes thousands of small
// chunks, and as many small blocks kept among the compressors' short-lived ones would keep
// the heap from giving memory back.
class partsStream final : public OutputStream {
 public:
  explicit partsStream(pngParts& into) : into_(into) {}
  Status write(std::span<const std::uint8_t> bytes) override {
    constexpr std::size_t partBytes = std::size_t(1) << 20;
    if (into_.parts.empty() || into_.parts.back().size() + bytes.size() > into_.parts.back().capacity()) {
      into_.parts.emplace_back();
      into_.parts.back().reserve(std::max(partBytes, bytes.size()));
    }
    into_.parts.back().insert(into_.parts.back().end(), bytes.begin(), bytes.end());
    return {};
  }

 private:
  pngParts& into_;
};

}  // namespace

std::size_t pngParts::size() const {
  std::size_t n = 0;
  for (const auto& p : parts) n += p.size();
  return n;
}

Status pngParts::writeTo(OutputStream& out) const {
  for (const auto& p : parts)
    if (auto s = out.write(p); !s) return s;
  return {};
}

std::vector<std::uint8_t> pngParts::joined() const {
  std::vector<std::uint8_t> all;
  all.reserve(size());
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

pngRowStream::pngRowStream(int width, unsigned threads)
    : width_(width),
      threads_(threads),
      // A quarter of the whole-picture encoder's pieces: the rows still to do when the last
      // frame is in are compressed while the user waits, and smaller pieces share them among
      // more threads. The size hardly changes (each piece is primed with the rows before it).
      pieceRows_(int(
          std::max<std::size_t>(1, png_internal::kDefaultPieceBytes / 4 / (std::size_t(std::max(1, width)) * 4 + 1)))) {
}

pngRowStream::~pngRowStream() = default;

std::vector<png_internal::Piece> pngRowStream::cut(int upTo, bool final) {
  std::vector<png_internal::Piece> pieces;
  for (int y = next_; y < upTo; y += pieceRows_) {
    png_internal::Piece piece;
    piece.y0 = y;
    piece.y1 = std::min(upTo, y + pieceRows_);
    piece.last = final && piece.y1 == upTo;
    // The same piece made ahead, from rows that have not changed since, is taken as it is.
    for (png_internal::Piece& made : ahead_)
      if (made.ready && made.y0 == piece.y0 && made.y1 == piece.y1 && made.last == piece.last) {
        piece = std::move(made);
        made.ready = false;
      }
    pieces.push_back(std::move(piece));
  }
  std::erase_if(ahead_, [](const png_internal::Piece& p) { return !p.ready; });
  return pieces;
}

Status pngRowStream::compress(const RgbaImage& picture, int upTo, bool final) {
  std::vector<png_internal::Piece> pieces = cut(upTo, final);
  if (pieces.empty()) return {};
  png_internal::EncodeOptions options;
  options.threads = threads_;
  png_internal::Encoder encoder(picture, options, std::move(pieces), adler_);
  partsStream out(out_);
  if (auto s = encoder.run(out); !s) return s;
  adler_ = encoder.adler();
  next_ = upTo;
  std::erase_if(ahead_, [&](const png_internal::Piece& p) { return p.y0 < next_; });
  return {};
}

Status pngRowStream::advance(const RgbaImage& picture) {
  if (picture.width() != width_) return fail("PNG 压缩失败");
  const int whole = next_ + (picture.height() - next_) / pieceRows_ * pieceRows_;
  return compress(picture, whole, false);
}

Status pngRowStream::ahead(const RgbaImage& picture) {
  if (picture.width() != width_ || picture.height() < next_) return fail("PNG 压缩失败");
  std::vector<png_internal::Piece> pieces = cut(picture.height(), true);
  ahead_.clear();
  if (pieces.empty()) return {};
  png_internal::EncodeOptions options;
  options.threads = threads_;
  png_internal::Encoder encoder(picture, options, std::move(pieces), adler_);
  if (auto s = encoder.compressOnly(); !s) return s;
  ahead_ = encoder.takePieces();
  return {};
}

void pngRowStream::changed(int y) {
  // A piece reads its own rows and those before it.
  std::erase_if(ahead_, [&](const png_internal::Piece& p) { return p.y1 > y; });
}

Result<pngParts> pngRowStream::finish(const RgbaImage& picture) {
  if (auto s = png_internal::checkEncodable(picture); !s) return failed(s);
  if (picture.width() != width_ || picture.height() < next_) return fail("PNG 压缩失败");
  if (auto s = compress(picture, picture.height(), true); !s) return failed(s);
  ahead_.clear();
  pngParts png;
  partsStream whole(png);
  if (auto s = png_internal::writeHead(picture, whole); !s) return failed(s);
  for (auto& p : out_.parts) png.parts.push_back(std::move(p));
  out_ = {};
  if (auto s = png_internal::writeChunk(whole, "IEND", {}); !s) return failed(s);
  return png;
}

Status encodePng(const RgbaImage& image, OutputStream& out) { return png_internal::encodePng(image, out, {}); }

Result<std::vector<std::uint8_t>> encodePngBytes(const RgbaImage& image) {
  MemoryStream m;
  // Address space only, no pages: spares the copies of growing a large buffer step by step.
  m.bytes().reserve(std::size_t(std::max(0, image.width())) * std::max(0, image.height()) / 2 + 1024);
  if (auto s = encodePng(image, m); !s) return failed(s);
  return std::move(m.bytes());
}

}  // namespace scrollcap
