/*
 * Converts text between UTF-8 and the UTF-16 of Windows calls, and words system errors.
 */
#include "win/win_string.h"

#include <windows.h>

#include "core/text/utf16.h"

namespace scrollcap::win {

// The core's conversion, so that a name reads the same in a path and in a Windows call.
std::wstring winString(std::string_view text) {
  // wchar_t has 16 bits on Windows, so units are copied one to one.
  const std::u16string wide = utf16FromUtf8(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string utf8String(std::wstring_view text) { return utf8FromUtf16(std::u16string(text.begin(), text.end())); }

// The system allocates the buffer, which LocalFree must release. A code without a message yields
// its hex form: 5 would read 0x00000005.
std::string systemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) {
    char hex[16];
    wsprintfA(hex, "0x%08lX", code);
    return std::string("系统错误 ") + hex;
  }
  return utf8String(text);
}

}  // namespace scrollcap::win
