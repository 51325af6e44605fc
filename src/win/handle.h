#pragma once
// One owning wrapper per kind of Windows handle: moved, never copied (a copied handle
// would be closed twice), released in its destructor.
#include <windows.h>

#include <utility>

namespace scrollcap::win {

template <class T, auto Release, T Invalid = T{}>
class unique_handle {
 public:
  unique_handle() = default;
  explicit unique_handle(T h) : h_(h) {}
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  unique_handle(unique_handle&& o) noexcept : h_(std::exchange(o.h_, Invalid)) {}
  unique_handle& operator=(unique_handle&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, Invalid));
    return *this;
  }
  ~unique_handle() { reset(); }

  T get() const { return h_; }
  explicit operator bool() const { return h_ != Invalid; }
  T release() { return std::exchange(h_, Invalid); }
  void reset(T h = Invalid) {
    if (h_ != Invalid) Release(h_);
    h_ = h;
  }

 private:
  T h_ = Invalid;
};

inline void closeHandle(HANDLE h) { CloseHandle(h); }
inline void destroyIcon(HICON h) { DestroyIcon(h); }
inline void deleteObject(HGDIOBJ h) { DeleteObject(h); }
inline void destroyMenu(HMENU h) { DestroyMenu(h); }
inline void destroyWindow(HWND h) { DestroyWindow(h); }

using unique_kernel_handle = unique_handle<HANDLE, closeHandle>;
using unique_icon = unique_handle<HICON, destroyIcon>;
using unique_bitmap = unique_handle<HBITMAP, deleteObject>;
using unique_menu = unique_handle<HMENU, destroyMenu>;
using unique_window = unique_handle<HWND, destroyWindow>;

// Window procedure that forwards to the object stored in GWLP_USERDATA (its `handle`
// member); messages before the object is attached or after it left go to the default.
template <class Owner>
LRESULT CALLBACK forwardToOwner(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return owner ? owner->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace scrollcap::win
