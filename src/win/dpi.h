#pragma once
#include <windows.h>

namespace scrollcap::win {

// The system DPI: GetDpiForSystem where it exists (Windows 10 1607 and later), else the
// screen's logical pixels per inch, else 96.
UINT systemDpi();
// Logical units to physical pixels at the system DPI.
int scaleForSystem(int logical);

}  // namespace scrollcap::win
