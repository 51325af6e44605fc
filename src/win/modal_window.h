#pragma once
// A window a thread shows in front of everything and runs its own message loop for until
// the window is gone: the selection overlay and the picture editor, on a capture's task.
// Their window procedures post WM_QUIT when the window is destroyed.
#include <windows.h>

#include <string>

#include "core/error.h"

namespace scrollcap::win {

// Shows `window` in front with the keyboard and runs this thread's messages until WM_QUIT.
// `failureFormat` ("…: %w") names a failure of the loop itself.
[[nodiscard]] Status runModalWindow(HWND window, const char* failureFormat);

// Destroys `window` unless it is gone already, and drops the WM_QUIT its destruction left
// outside the loop, which would end this thread's next loop.
void dropModalWindow(HWND window, bool gone);

// Registers one of the program's window classes, or finds it registered; `failureFormat`
// wraps the system's reason (%w).
Status registerWindowClass(const wchar_t* name, WNDPROC procedure, const wchar_t* cursor, UINT style,
                           const char* failureFormat);

// The text an input method has just committed in `window` (WM_IME_COMPOSITION with
// GCS_RESULTSTR); empty when there is none.
std::wstring committedText(HWND window);

}  // namespace scrollcap::win
