/*
 * Runs a window's message loop until WM_QUIT, clears up a window whose loop did not take that
 * message, and provides the class registration and input-method text such windows use.
 */
#include "win/modal_window.h"

#include <imm.h>

#include "win/win_string.h"

namespace scrollcap::win {

Status runModalWindow(HWND window, const char* failureFormat) {
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(window);
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns -1 on failure, which a plain truth test would take for a message.
    if (got == -1) return fail(Error::wrap(failureFormat, Error(systemMessage(GetLastError()), errorKind::system)));
    if (got == 0) return {};
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void dropModalWindow(HWND window, bool gone) {
  if (gone) return;
  DestroyWindow(window);
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

std::wstring committedText(HWND window) {
  HIMC imc = ImmGetContext(window);
  if (!imc) return {};
  // The length is in bytes and negative on an error: 6 bytes make 3 characters, and a negative
  // result gives an empty string.
  const LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
  std::wstring text(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
  if (bytes > 0) ImmGetCompositionStringW(imc, GCS_RESULTSTR, text.data(), bytes);
  ImmReleaseContext(window, imc);
  return text;
}

Status registerWindowClass(const wchar_t* name, WNDPROC procedure, const wchar_t* cursor, UINT style,
                           const char* failureFormat) {
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.lpszClassName = name;
  // When the class already exists, its first registration stays in force and the style, procedure
  // and cursor passed here are ignored.
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail(Error::wrap(failureFormat, Error(systemMessage(GetLastError()), errorKind::system)));
  return {};
}

}  // namespace scrollcap::win
