#include "win/downloads_folder.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "core/fs/path.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

// {374DE290-123F-4565-9164-39C4925E467B}; spelled out so no GUID library is needed.
constexpr GUID downloadsFolderId = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};

// An environment variable as UTF-8; empty when unset.
std::string environmentVariable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return utf8String(value);
    }
    value.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

std::string temporaryDirectory() {
  std::wstring path(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return utf8String(path);
    }
    path.resize(n + 1);
  }
}

}  // namespace

std::string downloadsFallback(std::string home, std::string temp) {
  const std::string& base = home.empty() ? temp : home;
  return utf8Path(fsPath(base) / L"Downloads");
}

std::string downloadsFolder() {
  PWSTR buffer = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(downloadsFolderId, 0, nullptr, &buffer);
  std::string path = hr == S_OK && buffer ? utf8String(buffer) : std::string();
  CoTaskMemFree(buffer);  // also after a failure, should a buffer have come back; null is fine
  if (!path.empty()) return path;
  return downloadsFallback(environmentVariable(L"USERPROFILE"), temporaryDirectory());
}

std::string configDirectory() { return environmentVariable(L"AppData"); }

}  // namespace scrollcap::win
