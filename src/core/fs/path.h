#pragma once
// Paths are UTF-8 text inside the program. std::filesystem::path built from a narrow
// std::string would read it in the ANSI code page under mingw, so every conversion goes
// through these two functions.
#include <filesystem>
#include <string>
#include <string_view>

namespace scrollcap {

// Invalid UTF-8 never throws: on Windows it becomes U+FFFD; on POSIX the bytes are kept,
// since file names there are bytes.
std::filesystem::path fsPath(std::string_view utf8);
// Unpaired UTF-16 surrogates (possible in Windows names) become U+FFFD.
std::string utf8Path(const std::filesystem::path& path);

// Absolute on the running system: "/x" on POSIX; "C:\x" or a UNC name ("\\server\share",
// "\\?\C:\x") on Windows, where libstdc++'s is_absolute does not know UNC roots.
bool isAbsolutePath(std::string_view utf8);

}  // namespace scrollcap
