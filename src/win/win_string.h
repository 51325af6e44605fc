#pragma once
// UTF-8 inside the program, UTF-16 at every Windows call.
#include <string>
#include <string_view>

namespace scrollcap::win {

// NUL-terminated UTF-16 for a Windows call; invalid UTF-8 becomes U+FFFD.
std::wstring winString(std::string_view text);
std::string utf8String(std::wstring_view text);
// The system's message for a Win32 error code or HRESULT, without the trailing line break.
std::string systemMessage(unsigned long code);

}  // namespace scrollcap::win
