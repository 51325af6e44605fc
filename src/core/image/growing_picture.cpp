/*
 * Keeps a growing picture in one fixed address range. reserve() claims the whole range without
 * usable memory, resize() makes a leading part of it writable, and image() returns a view that
 * shares ownership. committed_ marks where the writable part ends and never moves back, so the
 * range is released only when the picture's copies and its images are all gone.
 */
#include "core/image/growing_picture.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace scrollcap {
namespace {

// Commits in steps of this many bytes, so a picture growing band by band asks the system
// rarely.
constexpr std::size_t commitStep = std::size_t(4) << 20;

#ifdef _WIN32
std::uint8_t* reserveBytes(std::size_t size) {
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}
bool commitBytes(std::uint8_t* at, std::size_t size) {
  return VirtualAlloc(at, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}
// MEM_RELEASE requires a size of 0 and frees the whole reservation; munmap below needs the size.
void releaseBytes(std::uint8_t* base, std::size_t) { VirtualFree(base, 0, MEM_RELEASE); }
#else
std::uint8_t* reserveBytes(std::size_t size) {
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}
bool commitBytes(std::uint8_t* at, std::size_t size) { return mprotect(at, size, PROT_READ | PROT_WRITE) == 0; }
void releaseBytes(std::uint8_t* base, std::size_t size) { munmap(base, size); }
#endif

}  // namespace

Result<growingPicture> growingPicture::reserve(int width, int mostRows) {
  growingPicture p;
  p.width_ = std::max(0, width);
  p.mostRows_ = std::max(0, mostRows);
  // At least one byte, since a zero-length mapping is refused.
  const std::size_t size = std::max<std::size_t>(1, p.rowBytes() * static_cast<std::size_t>(p.mostRows_));
  std::uint8_t* base = reserveBytes(size);
  if (!base) return fail(Error::outOfMemory());
  p.base_ = std::shared_ptr<std::uint8_t[]>(base, [size](std::uint8_t* b) { releaseBytes(b, size); });
  return p;
}

Status growingPicture::resize(int rows) {
  if (rows < 0 || rows > mostRows_) return fail(Error::outOfMemory());
  const std::size_t wanted = rowBytes() * static_cast<std::size_t>(rows);
  if (wanted > committed_) {
    // The last commit may end short of a whole step: wanting 5 MiB commits 8, or 6 if only 6 are
    // reserved. Nothing is left to commit after that, so no later commit starts from that uneven
    // end.
    const std::size_t reserved = rowBytes() * static_cast<std::size_t>(mostRows_);
    // Whole steps, so that every commit starts on a page boundary.
    const std::size_t upTo = std::min(reserved, (wanted + commitStep - 1) / commitStep * commitStep);
    // Pages already committed may be committed again; only the new ones cost anything.
    if (!commitBytes(base_.get() + committed_, upTo - committed_)) return fail(Error::outOfMemory());
    // Updated only after success, so a failed growth leaves the picture as it was.
    committed_ = upTo;
  }
  rows_ = rows;
  return {};
}

RgbaImage growingPicture::image() const {
  if (rows_ == 0 || width_ == 0) return RgbaImage(width_, 0);
  // The image keeps the height it was made with, but its pixels are shared: shrinking and growing
  // again can overwrite rows it shows.
  return RgbaImage::adopt(Rect{0, 0, width_, rows_}, static_cast<std::ptrdiff_t>(rowBytes()), base_, base_.get());
}

}  // namespace scrollcap
