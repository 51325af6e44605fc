#pragma once
// UTF-8 inside the program, UTF-16 where Windows wants it (file names, every W call). The
// conversion is ours and portable, so it behaves the same everywhere and is tested natively;
// the Windows layer and the paths on Windows both use it.
#include <string>
#include <string_view>

namespace scrollcap {

// Never fails: each byte that does not begin a well-formed sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);
// Never fails: an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view utf16);

}  // namespace scrollcap
