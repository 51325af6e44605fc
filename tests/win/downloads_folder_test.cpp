/*
 * Checks the default download folder and the configuration directory, both as the current
 * environment gives them and for chosen inputs. The fallback rows pass home and temp as arguments,
 * while the configuration rows change the process's own AppData variable, which a guard object
 * puts back afterwards.
 */
#include "win/downloads_folder.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <optional>

#include "core/fs/path.h"

namespace scrollcap::win {
namespace {

TEST(DownloadsFolder, IsAnAbsolutePathEndingInDownloads) {
  const std::string folder = downloadsFolder();
  EXPECT_TRUE(isAbsolutePath(folder)) << folder;
  EXPECT_TRUE(folder.ends_with("\\Downloads")) << folder;
}

TEST(DownloadsFolder, FallbackTable) {
  struct Case {
    const char* label;
    const char* home;
    // Counts only when home is empty; either base may end in a backslash, and the result must not
    // double it.
    const char* temp;
    const char* folder;
  };
  // clang-format off
  const Case cases[] = {
      {"home", "C:\\Users\\李雷", "C:\\Temp\\", "C:\\Users\\李雷\\Downloads"},
      {"home with a trailing backslash", "C:\\Users\\u\\", "C:\\Temp\\", "C:\\Users\\u\\Downloads"},
      {"home on a network share", "\\\\server\\home\\u", "C:\\Temp\\", "\\\\server\\home\\u\\Downloads"},
      {"no home: the temporary directory", "", "C:\\users\\u\\Temp\\", "C:\\users\\u\\Temp\\Downloads"},
      {"no home, temporary directory without a trailing backslash", "", "D:\\临时", "D:\\临时\\Downloads"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(downloadsFallback(c.home, c.temp), c.folder);
  }
}

// Sets AppData for the test's duration and puts the old value back.
class AppDataVariable {
 public:
  AppDataVariable() {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"AppData", buffer, 32768);
    // On success n leaves out the terminator; 0 means unset or empty, and a value too long for the
    // buffer returns the size it needs, so neither is saved.
    if (n > 0 && n < 32768) saved_ = std::wstring(buffer, n);
  }
  // A null value removes the variable, which is how an unset one is restored.
  ~AppDataVariable() { SetEnvironmentVariableW(L"AppData", saved_ ? saved_->c_str() : nullptr); }
  void set(const wchar_t* value) { SetEnvironmentVariableW(L"AppData", value); }

 private:
  std::optional<std::wstring> saved_;
};

TEST(ConfigDirectory, IsTheAppDataVariable) {
  // Read before the guard and the table touch AppData, so this is the real setting.
  const std::string current = configDirectory();
  EXPECT_TRUE(isAbsolutePath(current)) << current;

  AppDataVariable variable;
  struct Case {
    const char* label;
    const wchar_t* value;  // null: unset
    const char* directory;
  };
  // 303 UTF-16 units become 903 bytes in UTF-8. Both strings must outlive the table, which holds
  // only their pointers.
  const std::wstring longValue = L"C:\\" + std::wstring(300, L'长');
  const std::string longUtf8 = "C:\\" + [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "长";
    return s;
  }();
  // clang-format off
  const Case cases[] = {
      {"Chinese", L"D:\\用户\\配置", "D:\\用户\\配置"},
      {"longer than the first buffer", longValue.c_str(), longUtf8.c_str()},
      {"empty", L"", ""},
      {"unset", nullptr, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    variable.set(c.value);
    EXPECT_EQ(configDirectory(), c.directory);
  }
}

}  // namespace
}  // namespace scrollcap::win
