/*
 * Routes screen-access calls through a replaceable table of function pointers. procs() reads one
 * atomic pointer on each call and falls back to the system table while it is null, so nothing
 * needs setting up first. A scope object swaps that pointer and later puts the earlier value back,
 * so nested scopes must end in reverse order.
 */
#include "win/screen_procs.h"

#include <atomic>

namespace scrollcap::win {
namespace {

std::atomic<const screenProcs*> current{nullptr};

}  // namespace

namespace {

DWORD integrityOf(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return 0;
  HANDLE token = nullptr;
  DWORD level = 0;
  if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
    // The SID that the label points to is written into this same buffer, so there must be room for
    // the largest one behind the structure.
    alignas(TOKEN_MANDATORY_LABEL) unsigned char buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
      const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer);
      // The level is the SID's last sub-authority: for S-1-16-8192 the count is 1, so index 0
      // gives 8192. A count of 0 would leave no valid index.
      if (const PUCHAR count = GetSidSubAuthorityCount(label->Label.Sid); count && *count > 0)
        level = *GetSidSubAuthority(label->Label.Sid, *count - 1);
    }
    CloseHandle(token);
  }
  CloseHandle(process);
  return level;
}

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
      .processIntegrity = integrityOf,
      .timerPrecision = ::timeBeginPeriod,
      .timerPrecisionEnd = ::timeEndPeriod,
  };
  return table;
}

const screenProcs& procs() {
  const screenProcs* table = current.load(std::memory_order_acquire);
  return table ? *table : systemProcs();
}

// Only the address is kept, so `table` must outlive this object; the saved pointer may be null,
// which restores the system table.
scopedScreenProcs::scopedScreenProcs(const screenProcs& table)
    : previous_(current.exchange(&table, std::memory_order_acq_rel)) {}

scopedScreenProcs::~scopedScreenProcs() { current.store(previous_, std::memory_order_release); }

}  // namespace scrollcap::win
