#include "core/fs/path.h"

#include "core/text/utf16.h"

namespace scrollcap {

#ifdef _WIN32
namespace {

// libstdc++ converts char8_t paths to wchar_t with a codecvt that throws on malformed input;
// a user-typed directory must not take the program down, so convert here, replacing.
std::wstring toWide(std::string_view s) {
  const std::u16string wide = utf16FromUtf8(s);
  return std::wstring(wide.begin(), wide.end());
}

std::string toUtf8(std::wstring_view w) { return utf8FromUtf16(std::u16string(w.begin(), w.end())); }

}  // namespace

std::filesystem::path fsPath(std::string_view utf8) { return std::filesystem::path(toWide(utf8)); }

std::string utf8Path(const std::filesystem::path& path) { return toUtf8(path.native()); }

#else

// On POSIX the native encoding is bytes, and char8_t paths are copied as they are.
std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

#endif

bool isAbsolutePath(std::string_view utf8) {
#ifdef _WIN32
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (utf8.size() >= 3 && separator(utf8[0]) && separator(utf8[1]) && !separator(utf8[2])) return true;
#endif
  return fsPath(utf8).is_absolute();
}

}  // namespace scrollcap
