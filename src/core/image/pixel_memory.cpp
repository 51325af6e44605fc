#include "core/image/image.h"

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>

#include <new>
#define SCROLLCAP_PIXEL_PAGES 1
#endif

namespace scrollcap::image_internal {

#if SCROLLCAP_PIXEL_PAGES
namespace {
// About an eighth of a full-HD frame. glibc serves blocks this large from its heap once one
// has been freed, and keeps a freed frame's pages there among the small blocks made after
// it, so a long screenshot held several frames more than it used; pages of their own go
// back to the system when the frame goes. (Windows' heap does this itself for such
// blocks; builds with the address sanitizer keep the heap, whose overflow checks matter
// more there.)
constexpr std::size_t ownPagesFrom = std::size_t(1) << 20;
}  // namespace
#endif

std::shared_ptr<std::uint8_t[]> zeroedPixels(std::size_t size) {
#if SCROLLCAP_PIXEL_PAGES
  if (size >= ownPagesFrom) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // The system's new pages read as zeros.
    return std::shared_ptr<std::uint8_t[]>(static_cast<std::uint8_t*>(p),
                                           [size](std::uint8_t* q) { munmap(q, size); });
  }
#endif
  return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[size]());
}

}  // namespace scrollcap::image_internal
