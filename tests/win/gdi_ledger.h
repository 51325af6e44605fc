#pragma once
// Shared by the screen and overlay tests: pattern windows (in another process or in this
// one), pixel checks against the pattern, and a ledger of every GDI object made and
// released through the screen procedures.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/image/image.h"
#include "fixtures/pattern.h"
#include "win/gdi_capture.h"
#include "win/screen_procs.h"
#include "win_test_util.h"

namespace scrollcap::win::testing {

// ---- Fixture windows -------------------------------------------------------------------

// A fixture program (the pattern window unless told otherwise) and its top-level window;
// closed (or killed) when destroyed.
class fixtureWindow {
 public:
  // Starts the fixture with `args` and waits for its window (and, unless it is meant to
  // stay hidden or minimised, for it to be visible).
  static std::unique_ptr<fixtureWindow> start(const std::wstring& args, bool waitVisible = true,
                                              const wchar_t* program = L"pattern_window.exe",
                                              const wchar_t* windowClass = fixtures::patternClass) {
    auto w = std::unique_ptr<fixtureWindow>(new fixtureWindow);
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + fixturePath(program) + L"\" " + args;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    w->process_ = pi.hProcess;
    w->pid_ = pi.dwProcessId;
    w->class_ = windowClass;
    if (!w->waitForWindow(waitVisible)) return nullptr;
    return w;
  }
  ~fixtureWindow() {
    if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    CloseHandle(process_);
  }

  HWND hwnd() const { return hwnd_; }
  bool exited(int timeoutMs) const { return WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0; }
  RECT rect() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return r;
  }

 private:
  fixtureWindow() = default;

  bool waitForWindow(bool waitVisible) {
    return pumpUntil([&] {
      if (!hwnd_) {
        struct Search {
          DWORD pid;
          const wchar_t* windowClass;
          HWND found;
        } search{pid_, class_, nullptr};
        EnumWindows(
            [](HWND h, LPARAM l) -> BOOL {
              auto* s = reinterpret_cast<Search*>(l);
              DWORD pid = 0;
              GetWindowThreadProcessId(h, &pid);
              wchar_t cls[64];
              if (pid == s->pid && GetClassNameW(h, cls, 64) && std::wstring(cls) == s->windowClass) {
                s->found = h;
                return FALSE;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        hwnd_ = search.found;
      }
      return hwnd_ && (!waitVisible || IsWindowVisible(hwnd_));
    });
  }

  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  const wchar_t* class_ = nullptr;
  HWND hwnd_ = nullptr;
};

// A pattern window of this thread, destroyed with the object.
class localWindow {
 public:
  localWindow(RECT at, const wchar_t* title, fixtures::patternLook look = {}, bool frame = false)
      : look_(std::make_unique<fixtures::patternLook>(look)),
        hwnd_(fixtures::createPatternWindow(look_.get(), title, at, frame, SW_SHOWNOACTIVATE)) {}
  localWindow(const localWindow&) = delete;
  localWindow& operator=(const localWindow&) = delete;
  ~localWindow() {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }
  RECT rect() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return r;
  }

 private:
  std::unique_ptr<fixtures::patternLook> look_;
  HWND hwnd_;
};

inline std::wstring rectArgs(int x, int y, int w, int h) {
  return L"--rect " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" " + std::to_wstring(w) + L" " +
         std::to_wstring(h);
}

// First pixel that differs from the pattern, the image's minimum corner showing pattern
// pixel (dx, dy); "" when the image is the pattern.
inline std::string patternMismatch(const RgbaImage& image, int dx = 0, int dy = 0) {
  const Rect b = image.bounds();
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const std::uint8_t* p = image.at(x, y);
      const auto want = fixtures::patternPixel(x - b.x0 + dx, y - b.y0 + dy);
      if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2] || p[3] != 255)
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(p[0]) + "," +
               std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]) + ", want " +
               std::to_string(want[0]) + "," + std::to_string(want[1]) + "," + std::to_string(want[2]) + ",255";
    }
  return {};
}

// Captures `rect` until it shows the pattern shifted by (dx, dy): a freshly shown window
// reaches the screen a little after it painted.
inline std::string desktopShowsPattern(Rect rect, int dx, int dy) {
  std::string why = "no capture";
  pumpUntil([&] {
    auto image = captureDesktop(rect);
    why = image ? patternMismatch(*image, dx, dy) : image.error().text();
    return why.empty();
  });
  return why;
}

// ---- Counting GDI in and out -----------------------------------------------------------

// Wraps the system's procedures: counts every acquisition and release, remembers the
// objects made, and can refuse one step.
enum class refuse { nothing, getDC, memoryContext, dibSection, dibBits, printWindow, windowRect, setTimer };

struct gdiLedger {
  // Counted from whichever thread runs the capture or the overlay.
  std::atomic<int> calls = 0;
  std::atomic<int> screens = 0, screensReleased = 0;
  std::atomic<int> memories = 0, memoriesDeleted = 0;
  std::atomic<int> objects = 0, objectsDeleted = 0;  // bitmaps and fonts
  std::atomic<int> selects = 0;
  std::atomic<int> fonts = 0;
  std::atomic<int> layeredUpdates = 0;
  std::atomic<HDC> lastMemory = nullptr;
  std::atomic<HBITMAP> lastBitmap = nullptr;
  // Set by a test before the run.
  refuse step = refuse::nothing;
  // UpdateLayeredWindow calls before it starts failing (negative: never).
  int layeredUpdatesAllowed = -1;
  // Overrides for the window queries, where Wine cannot produce the case.
  DWORD affinity = 0;
  bool affinityFails = false;
  DWORD cloaked = 0;
  bool dwmBounds = false;
  RECT frameBounds{};

  void reset() {
    for (auto* counter : {&calls, &screens, &screensReleased, &memories, &memoriesDeleted, &objects, &objectsDeleted,
                          &selects, &fonts, &layeredUpdates})
      *counter = 0;
    lastMemory = nullptr;
    lastBitmap = nullptr;
    step = refuse::nothing;
    layeredUpdatesAllowed = -1;
    affinity = 0;
    affinityFails = false;
    cloaked = 0;
    dwmBounds = false;
    frameBounds = {};
  }
};
inline gdiLedger ledger;
// Wine cannot hand a device context to another process (WM_PRINT carries it), so windows
// print themselves only in-process there; the capture tests use windows of their own and
// have them count as another process's.
inline bool ownWindowsForeign = false;

inline screenProcs countingProcs() {
  screenProcs t = systemProcs();
  t.getDC = [](HWND h) -> HDC {
    ++ledger.calls;
    if (ledger.step == refuse::getDC) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    HDC dc = GetDC(h);
    ledger.screens += dc != nullptr;
    return dc;
  };
  t.releaseDC = [](HWND h, HDC dc) -> int {
    ++ledger.calls;
    ++ledger.screensReleased;
    return ReleaseDC(h, dc);
  };
  t.createCompatibleDC = [](HDC dc) -> HDC {
    ++ledger.calls;
    if (ledger.step == refuse::memoryContext) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    HDC memory = CreateCompatibleDC(dc);
    ledger.memories += memory != nullptr;
    ledger.lastMemory = memory;
    return memory;
  };
  t.deleteDC = [](HDC dc) -> BOOL {
    ++ledger.calls;
    ++ledger.memoriesDeleted;
    return DeleteDC(dc);
  };
  t.createDIBSection = [](HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                          DWORD offset) -> HBITMAP {
    ++ledger.calls;
    if (ledger.step == refuse::dibSection) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    HBITMAP bitmap = CreateDIBSection(dc, info, usage, bits, section, offset);
    ledger.objects += bitmap != nullptr;
    ledger.lastBitmap = bitmap;
    if (ledger.step == refuse::dibBits) {
      *bits = nullptr;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return bitmap;
  };
  t.deleteObject = [](HGDIOBJ object) -> BOOL {
    ++ledger.calls;
    ++ledger.objectsDeleted;
    return DeleteObject(object);
  };
  t.selectObject = [](HDC dc, HGDIOBJ object) -> HGDIOBJ {
    ++ledger.calls;
    ++ledger.selects;
    return SelectObject(dc, object);
  };
  t.createFont = [](int h, int w, int e, int o, int weight, DWORD i, DWORD u, DWORD s, DWORD cs, DWORD op, DWORD cp,
                    DWORD q, DWORD pf, LPCWSTR face) -> HFONT {
    ++ledger.calls;
    HFONT font = CreateFontW(h, w, e, o, weight, i, u, s, cs, op, cp, q, pf, face);
    ledger.objects += font != nullptr;
    ledger.fonts += font != nullptr;
    return font;
  };
  t.updateLayered = [](HWND h, HDC dst, POINT* at, SIZE* size, HDC src, POINT* from, COLORREF key, BLENDFUNCTION* blend,
                       DWORD flags) -> BOOL {
    if (ledger.layeredUpdatesAllowed >= 0 && ledger.layeredUpdates >= ledger.layeredUpdatesAllowed) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ++ledger.layeredUpdates;
    return UpdateLayeredWindow(h, dst, at, size, src, from, key, blend, flags);
  };
  t.setTimer = [](HWND h, UINT_PTR id, UINT ms, TIMERPROC f) -> UINT_PTR {
    if (ledger.step == refuse::setTimer) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return 0;
    }
    return SetTimer(h, id, ms, f);
  };
  t.printWindow = [](HWND h, HDC dc, UINT flags) -> BOOL {
    if (ledger.step == refuse::printWindow) return FALSE;
    return PrintWindow(h, dc, flags);
  };
  t.windowRect = [](HWND h, RECT* r) -> BOOL {
    if (ledger.step == refuse::windowRect) return FALSE;
    return GetWindowRect(h, r);
  };
  t.displayAffinity = [](HWND, DWORD* affinity) -> BOOL {
    if (ledger.affinityFails) return FALSE;
    *affinity = ledger.affinity;
    return TRUE;
  };
  t.windowPID = [](HWND h, DWORD* pid) -> DWORD {
    const DWORD thread = GetWindowThreadProcessId(h, pid);
    if (ownWindowsForeign && pid && *pid == GetCurrentProcessId()) *pid = 4;
    return thread;
  };
  t.windowInfo = [](HWND h, DWORD attribute, void* value, DWORD size) -> HRESULT {
    if (attribute == 14 && size == sizeof(DWORD)) {
      *static_cast<DWORD*>(value) = ledger.cloaked;
      return S_OK;
    }
    if (attribute == 9 && size == sizeof(RECT) && ledger.dwmBounds) {
      *static_cast<RECT*>(value) = ledger.frameBounds;
      return S_OK;
    }
    return DwmGetWindowAttribute(h, attribute, value, size);
  };
  return t;
}

// Every test here runs with the counting procedures in place and checks the ledger.
class GdiCountingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ledger.reset();
    guiObjects_ = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  }
  // Everything acquired was released, and the objects made are gone. GetGuiResources
  // adds a whole-process count where it works (it answers 0 under Wine).
  void expectAllReleased(const char* label) {
    SCOPED_TRACE(label);
    EXPECT_EQ(ledger.screens, ledger.screensReleased);
    EXPECT_EQ(ledger.memories, ledger.memoriesDeleted);
    EXPECT_EQ(ledger.objects, ledger.objectsDeleted);
    EXPECT_EQ(ledger.selects.load() % 2, 0) << "a selected object was not put back";
    if (HDC memory = ledger.lastMemory) {
      EXPECT_EQ(GetObjectType(memory), 0u);
    }
    if (HBITMAP bitmap = ledger.lastBitmap) {
      EXPECT_EQ(GetObjectType(bitmap), 0u);
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), guiObjects_);
  }
  void TearDown() override { ownWindowsForeign = false; }
  void resetLedger() { ledger.reset(); }

  screenProcs table_ = countingProcs();
  scopedScreenProcs scoped_{table_};
  DWORD guiObjects_ = 0;
};

}  // namespace scrollcap::win::testing
