#include "win/screen_procs.h"

#include <atomic>

namespace scrollcap::win {
namespace {

std::atomic<const screenProcs*> current{nullptr};

}  // namespace

const screenProcs& systemProcs() {
  static const screenProcs table{
      .metric = ::GetSystemMetrics,
      .getDC = ::GetDC,
      .releaseDC = ::ReleaseDC,
      .createCompatibleDC = ::CreateCompatibleDC,
      .createDIBSection = ::CreateDIBSection,
      .selectObject = ::SelectObject,
      .deleteObject = ::DeleteObject,
      .deleteDC = ::DeleteDC,
      .gdiFlush = ::GdiFlush,
      .bitBlt = ::BitBlt,
      .printWindow = ::PrintWindow,
      .displayAffinity = ::GetWindowDisplayAffinity,
      .createFont = ::CreateFontW,
      .updateLayered = ::UpdateLayeredWindow,
      .setTimer = ::SetTimer,
      .windowRect = ::GetWindowRect,
      .windowTitle = ::GetWindowTextW,
      .windowVisible = ::IsWindowVisible,
      .windowMin = ::IsIconic,
      .windowPID = ::GetWindowThreadProcessId,
      .windowInfo = ::DwmGetWindowAttribute,
      .getCursor = ::GetCursorPos,
      .cursorMove = ::SetCursorPos,
      .windowFromPoint = ::WindowFromPoint,
      .getAncestor = ::GetAncestor,
      .enumWindows = ::EnumWindows,
      .sendInput = ::SendInput,
  };
  return table;
}

const screenProcs& procs() {
  const screenProcs* table = current.load(std::memory_order_acquire);
  return table ? *table : systemProcs();
}

scopedScreenProcs::scopedScreenProcs(const screenProcs& table)
    : previous_(current.exchange(&table, std::memory_order_acq_rel)) {}

scopedScreenProcs::~scopedScreenProcs() { current.store(previous_, std::memory_order_release); }

}  // namespace scrollcap::win
