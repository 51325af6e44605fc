/*
 * Finds the DPI functions by name at run time, so the program still starts on a Windows that lacks
 * them; the window and monitor lookups fall back to the system DPI, which is never 0.
 */
#include "win/dpi.h"

#include "win/handle.h"

namespace scrollcap::win {

UINT systemDpi() {
  using GetDpi = UINT(WINAPI*)();
  // Worked out once, on the first call, and kept for the life of the process.
  static const UINT dpi = [] {
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      if (auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")))) {
        if (UINT d = get()) return d;
      }
    }
    const unique_screen_dc screen(procs().getDC(nullptr));
    const int d = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    return d > 0 ? static_cast<UINT>(d) : 96u;
  }();
  return dpi;
}

UINT monitorDpiAt(int x, int y) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const GetDpi get = [] {
    // Never freed, because the static pointer into the library is used by later calls.
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore ? reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT dx = 0, dy = 0;
  if (get && SUCCEEDED(get(MonitorFromPoint({x, y}, MONITOR_DEFAULTTONEAREST), 0 /* MDT_EFFECTIVE_DPI */, &dx, &dy)) &&
      dx > 0)
    return dx;
  return systemDpi();
}

UINT windowDpi(HWND hwnd) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const GetDpi get = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                  : nullptr;
  }();
  // Only the function's address is cached; the DPI is asked anew on each call, and 0 means
  // failure.
  if (get && hwnd) {
    if (UINT d = get(hwnd)) return d;
  }
  return systemDpi();
}

// MulDiv rounds to nearest: 5 units at 144 DPI are 7.5, giving 8.
int scaleForSystem(int logical) { return MulDiv(logical, static_cast<int>(systemDpi()), 96); }

}  // namespace scrollcap::win
