#pragma once
// How the Windows code owns what it acquires: one owning template for handles, with a
// named alias per kind, and one COM pointer. Owners are moved, never copied (a copied
// handle would be closed twice), and release in their destructors, so declaring them in
// acquisition order releases in reverse order on every path.
#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <utility>

#include "win/screen_procs.h"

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

namespace release {
// GDI goes through the procedure table, where the tests count every object made and freed.
inline void screenDC(HDC dc) { procs().releaseDC(nullptr, dc); }
inline void memoryDC(HDC dc) { procs().deleteDC(dc); }
inline void gdiObject(HGDIOBJ object) { procs().deleteObject(object); }
inline void kernel(HANDLE h) { CloseHandle(h); }
inline void icon(HICON h) { DestroyIcon(h); }
inline void menu(HMENU h) { DestroyMenu(h); }
inline void window(HWND h) { DestroyWindow(h); }
inline void taskMemory(void* p) { CoTaskMemFree(p); }
}  // namespace release

using unique_screen_dc = unique_handle<HDC, release::screenDC>;  // from GetDC(nullptr)
using unique_dc = unique_handle<HDC, release::memoryDC>;         // from CreateCompatibleDC
using unique_bitmap = unique_handle<HBITMAP, release::gdiObject>;
using unique_font = unique_handle<HFONT, release::gdiObject>;
using unique_kernel_handle = unique_handle<HANDLE, release::kernel>;
using unique_icon = unique_handle<HICON, release::icon>;
using unique_menu = unique_handle<HMENU, release::menu>;
using unique_window = unique_handle<HWND, release::window>;
using unique_task_string = unique_handle<wchar_t*, release::taskMemory>;  // CoTaskMemAlloc'd text

template <class T>
using com_ptr = Microsoft::WRL::ComPtr<T>;

// An object selected into a device context until the scope ends; then the one it replaced
// is selected again (a DC must not be deleted holding our bitmap or font).
class scopedSelection {
 public:
  scopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(procs().selectObject(dc, object)) {}
  scopedSelection(const scopedSelection&) = delete;
  scopedSelection& operator=(const scopedSelection&) = delete;
  ~scopedSelection() {
    if (previous_) procs().selectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Window procedure that forwards to the object stored in GWLP_USERDATA (its `handle`
// member); messages before the object is attached or after it left go to the default.
template <class Owner>
LRESULT CALLBACK forwardToOwner(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return owner ? owner->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace scrollcap::win
