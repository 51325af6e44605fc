#pragma once
// Which top-level windows may be picked and where they are; the window under a point;
// the cursor; synthetic wheel input. Every check answers yes or no: a failed system call
// counts as "not a target", "no window", (0,0) or "not accepted".
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/geometry.h"
#include "core/screen/window_target.h"

namespace scrollcap::win {

inline HWND hwndOf(const windowTarget& t) { return static_cast<HWND>(t.handle); }

// The title, at most 511 UTF-16 units as the system cuts it; empty when there is none.
std::string getWindowTitle(HWND handle);
// The window's current target when it is visible, not minimised, not cloaked, not ours,
// titled and at least 12 × 12 pixels; nothing otherwise.
std::optional<windowTarget> targetWindow(HWND handle);
// Every valid target in the system's Z order, topmost first. A snapshot.
std::vector<windowTarget> openWindows();
// A POINT passed by value: x in the low 32 bits, y in the high 32 bits.
std::uint64_t packedPoint(Point p);
// The top-level window under the point, or null.
HWND rootWindowAt(Point p);
bool windowOwnsPoint(HWND handle, Point p);
Point cursorPosition();
// True when Windows would drop our synthetic input to the window: its process runs at a
// higher integrity level than ours (an elevated program, while we are not). SendInput
// reports such input as sent all the same.
bool inputBlockedTo(HWND handle);
// One wheel event of notches × 120 (positive scrolls content up) to the window under the
// cursor; true when the system accepted it.
bool scrollWheel(int notches);

}  // namespace scrollcap::win
