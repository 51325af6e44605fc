#pragma once
// The system procedures that screen access calls, held in one process-wide table. The
// table holds the real functions; a test may put another in its place for a scope, to
// fail any single step (a refused GetDC, a bitmap without bits) or to count what was
// acquired and released, which Wine cannot report (GetGuiResources answers 0 there).
#include <windows.h>
#include <dwmapi.h>
#include <timeapi.h>

namespace scrollcap::win {

struct screenProcs {
  // GDI capture.
  decltype(&::GetSystemMetrics) metric;
  decltype(&::GetDC) getDC;
  decltype(&::ReleaseDC) releaseDC;
  decltype(&::CreateCompatibleDC) createCompatibleDC;
  decltype(&::CreateDIBSection) createDIBSection;
  decltype(&::SelectObject) selectObject;
  decltype(&::DeleteObject) deleteObject;
  decltype(&::DeleteDC) deleteDC;
  decltype(&::GdiFlush) gdiFlush;
  decltype(&::BitBlt) bitBlt;
  decltype(&::PrintWindow) printWindow;
  decltype(&::GetWindowDisplayAffinity) displayAffinity;
  // The selection overlay.
  decltype(&::CreateFontW) createFont;
  decltype(&::UpdateLayeredWindow) updateLayered;
  decltype(&::SetTimer) setTimer;
  // Windows and input.
  decltype(&::GetWindowRect) windowRect;
  decltype(&::GetWindowTextW) windowTitle;
  decltype(&::IsWindowVisible) windowVisible;
  decltype(&::IsIconic) windowMin;
  decltype(&::GetWindowThreadProcessId) windowPID;
  decltype(&::DwmGetWindowAttribute) windowInfo;
  decltype(&::GetCursorPos) getCursor;
  decltype(&::SetCursorPos) cursorMove;
  decltype(&::WindowFromPoint) windowFromPoint;
  decltype(&::GetAncestor) getAncestor;
  decltype(&::EnumWindows) enumWindows;
  decltype(&::SendInput) sendInput;
  // The mandatory integrity level (a SECURITY_MANDATORY_*_RID) of a process, 0 when it
  // cannot be read. Windows drops our input to a window of a process above our own.
  DWORD (*processIntegrity)(DWORD pid);
  // Recording pace.
  decltype(&::timeBeginPeriod) timerPrecision;
  decltype(&::timeEndPeriod) timerPrecisionEnd;
};

// The system's own procedures.
const screenProcs& systemProcs();
// The table in use.
const screenProcs& procs();

// Puts `table` in place until destroyed. Only while no capture is running.
class scopedScreenProcs {
 public:
  explicit scopedScreenProcs(const screenProcs& table);
  scopedScreenProcs(const scopedScreenProcs&) = delete;
  scopedScreenProcs& operator=(const scopedScreenProcs&) = delete;
  ~scopedScreenProcs();

 private:
  const screenProcs* previous_;
};

}  // namespace scrollcap::win
