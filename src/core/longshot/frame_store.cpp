/*
 * Keeps captured frames either raw or as a deflated XOR against the picture and footer rows that
 * show the same content. Packing and unpacking both look up the reference row through one
 * function, so the same XOR undoes itself as long as those rows stay unchanged. A frame goes
 * through add, pack and release in that order; get then rebuilds it on demand through a small
 * cache.
 */
#include "core/longshot/frame_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace scrollcap {
namespace {

constexpr std::size_t recentFrames = 4;

// The row `place` says frame row y shows, or null where none is written.
const std::uint8_t* shownRow(const framePlace& place, int y, int height) {
  if (y < place.top) return y < place.picture.height() ? place.picture.row(y) : nullptr;
  if (y >= height - place.bottom) {
    const int f = y - (height - place.bottom);
    return f < place.footer.height() ? place.footer.row(place.footer.bounds().y0 + f) : nullptr;
  }
  const int p = place.bodyAt + (y - place.top);
  return p >= 0 && p < place.picture.height() ? place.picture.row(p) : nullptr;
}

// A null b stands for no reference, so the row is stored plain. out may be the same row as a,
// which unpack relies on.
void xorRow(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  if (!b) {
    std::memcpy(out, a, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n; ++i) out[i] = a[i] ^ b[i];
}

}  // namespace

void frameStore::add(RgbaImage frame) {
  entry e;
  e.width = frame.width();
  e.height = frame.height();
  e.raw = std::move(frame);
  frames_.push_back(std::move(e));
}

void frameStore::pack(std::size_t k, framePlace place) {
  entry& e = frames_[k];
  const std::size_t rowBytes = std::size_t(e.width) * 4;
  z_stream z{};
  // The fastest level: the differences are mostly zeros, and this runs while scrolling.
  if (deflateInit(&z, 1) != Z_OK) throw std::bad_alloc();
  std::vector<std::uint8_t> row(rowBytes), out;
  out.resize(64 * 1024);
  std::size_t used = 0;
  for (int y = 0; y < e.height; ++y) {
    xorRow(row.data(), e.raw.row(e.raw.bounds().y0 + y), shownRow(place, y, e.height), rowBytes);
    z.next_in = row.data();
    z.avail_in = uInt(rowBytes);
    const int flush = y + 1 == e.height ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      // Keeps at least 4096 bytes free before each call, so deflate has room to go on and
      // Z_BUF_ERROR can simply loop again.
      if (out.size() - used < 4096) out.resize(out.size() * 2);
      z.next_out = out.data() + used;
      z.avail_out = uInt(out.size() - used);
      const int rc = deflate(&z, flush);
      used = out.size() - z.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        deflateEnd(&z);
        throw std::bad_alloc();
      }
      // Spare output with no input left means this row is taken in; the last row loops on until
      // Z_STREAM_END.
      if (z.avail_in == 0 && z.avail_out != 0 && flush != Z_FINISH) break;
    }
  }
  deflateEnd(&z);
  out.resize(used);
  out.shrink_to_fit();
  // The entry changes only once the whole stream is made, so a failure above leaves the frame held
  // and unpacked.
  e.packed = std::move(out);
  e.place = std::move(place);
}

void frameStore::release(std::size_t k) {
  if (packed(k)) frames_[k].raw = {};
}

RgbaImage frameStore::unpack(const entry& e) const {
  const std::size_t rowBytes = std::size_t(e.width) * 4;
  RgbaImage frame(e.width, e.height);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  z.next_in = const_cast<std::uint8_t*>(e.packed.data());
  z.avail_in = uInt(e.packed.size());
  z.next_out = frame.row(0);
  z.avail_out = uInt(rowBytes * std::size_t(e.height));
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  // The pack was made here from memory that nothing else writes: only memory can fail.
  if (rc != Z_STREAM_END) throw std::bad_alloc();
  // Rows without a reference were packed plain and are already right after inflating.
  for (int y = 0; y < e.height; ++y)
    if (const std::uint8_t* shown = shownRow(e.place, y, e.height)) xorRow(frame.row(y), frame.row(y), shown, rowBytes);
  return frame;
}

RgbaImage frameStore::get(std::size_t k) {
  const entry& e = frames_[k];
  if (!e.raw.empty()) return e.raw;
  for (auto it = recent_.begin(); it != recent_.end(); ++it)
    if (it->first == k) {
      // Moves the hit to the back, so the front stays the least recently used entry, the one
      // dropped when the cache is full.
      std::rotate(it, it + 1, recent_.end());
      return recent_.back().second;
    }
  RgbaImage frame = unpack(e);
  if (recent_.size() == recentFrames) recent_.erase(recent_.begin());
  recent_.emplace_back(k, frame);
  return frame;
}

void frameStore::unpackAll() {
  for (std::size_t k = 0; k < frames_.size(); ++k) {
    entry& e = frames_[k];
    if (e.raw.empty()) e.raw = get(k);
  }
  // Packs and places go only after every frame is raw again, since unpacking needs both.
  for (entry& e : frames_) {
    std::vector<std::uint8_t>().swap(e.packed);
    e.place = {};
  }
  recent_.clear();
}

std::size_t frameStore::packedBytes() const {
  std::size_t n = 0;
  for (const entry& e : frames_) n += e.packed.size();
  return n;
}

}  // namespace scrollcap
