#pragma once
#include <windows.h>

namespace scrollcap::win {

// The system DPI: GetDpiForSystem where it exists (Windows 10 1607 and later), else the
// screen's logical pixels per inch, else 96.
UINT systemDpi();
// The DPI of the monitor a window is on: GetDpiForWindow where it exists, else the
// system DPI.
UINT windowDpi(HWND hwnd);
// The DPI of the monitor nearest the screen point: GetDpiForMonitor where it exists, else
// the system DPI. In a per-monitor aware program it may differ from the system's.
UINT monitorDpiAt(int x, int y);
// Logical units to physical pixels at the system DPI.
int scaleForSystem(int logical);

}  // namespace scrollcap::win
