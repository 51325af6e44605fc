/*
 * Exercises the path helpers and atomicWrite against a real directory tree. The path tests are
 * pure conversions and classifications, with separate expectations for Windows and POSIX. The
 * atomicWrite tests hand it a callback that fills an OutputStream, then look at three things: the
 * returned Status, the bytes at the target, and what leftovers() counts. Together they pin the
 * order of the work: make the directories, open a temporary file, run the callback, rename. A
 * failure at any of these steps must come back as an error that leaves existing content alone.
 */
#include "core/fs/atomic_write.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/fs/path.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace scrollcap {
namespace {

namespace fs = std::filesystem;

class AtomicWrite : public testing::TempDirTest {
 protected:
  // The lambda captures the views, not the characters, so the strings must outlive the returned
  // callback; the tests pass literals. Each part is its own write call, and an omitted `b` still
  // makes a second write, of zero bytes.
  static std::function<Status(OutputStream&)> writes(std::string_view a, std::string_view b = {}) {
    return [a, b](OutputStream& out) -> Status {
      for (std::string_view part : {a, b})
        if (auto s = out.write(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size())); !s)
          return s;
      return {};
    };
  }
};

TEST(Path, Utf8ConversionsKeepChineseNames) {
#ifdef _WIN32
  EXPECT_EQ(fsPath("C:\\用户\\截图 1.png").native(), L"C:\\用户\\截图 1.png");
  // U+1F600 lies outside the 16-bit range, so on Windows it is a surrogate pair that must be
  // joined into one four-byte UTF-8 sequence.
  EXPECT_EQ(utf8Path(fs::path(L"D:\\下载\\\U0001F600")), "D:\\下载\\\xF0\x9F\x98\x80");
  // Malformed input is replaced, not thrown.
  EXPECT_EQ(fsPath("a\xFF"
                   "b")
                .native(),
            L"a\xFFFD"
            L"b");
  // A high surrogate with no partner has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD. The
  // literal is split before "b" because b is a hex digit and would be read as part of the escape.
  EXPECT_EQ(utf8Path(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})),
            "a\xEF\xBF\xBD"
            "b");
#else
  EXPECT_EQ(fsPath("/home/用户/截图 1.png").native(), "/home/用户/截图 1.png");
  EXPECT_EQ(fsPath("/tmp/\xFF").native(), "/tmp/\xFF");  // POSIX names are bytes
#endif
  // operator/ joins with the system's own separator, so the expected path needs make_preferred()
  // to turn its slash into a backslash on Windows; on POSIX that changes nothing.
  EXPECT_EQ(utf8Path(fsPath("目录") / fsPath("文件.json")), utf8Path(fsPath("目录/文件.json").make_preferred()));
}

TEST(Path, AbsolutePathsOfTheRunningSystem) {
#ifdef _WIN32
  const char* absolute[] = {"C:\\x",          "c:/x",        "D:\\", "\\\\server\\share\\截图", "\\\\server\\share",
                            "//server/share", "\\\\?\\C:\\x"};
  // "\\x" and "/x" lack a drive, "C:x" and "C:" depend on that drive's current directory, and two
  // bare backslashes name no server.
  const char* relative[] = {"", "x", ".\\x", "\\x", "/x", "C:x", "C:", "\\\\"};
#else
  const char* absolute[] = {"/", "/x", "/home/用户", "//x"};
  // Windows forms are ordinary file names here, and "~" is expanded by shells, not by the file
  // system.
  const char* relative[] = {"", "x", "./x", "~/x", "C:\\x", "\\\\server\\share"};
#endif
  for (const char* p : absolute) EXPECT_TRUE(isAbsolutePath(p)) << p;
  for (const char* p : relative) EXPECT_FALSE(isAbsolutePath(p)) << p;
}

TEST_F(AtomicWrite, WritesTheBytesAndCreatesMissingDirectories) {
  for (const char* relative : {"settings.json", "a/b/c/settings.json", "设置 目录/子目录/文件.json"}) {
    SCOPED_TRACE(relative);
    const std::string target = path(relative);
    const Status written = atomicWrite(target, writes("{\n", "中文}\n"));
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(read(target), "{\n中文}\n");
  }
  EXPECT_EQ(leftovers(), 0);
}

TEST_F(AtomicWrite, WritesIntoANumberedTemporaryFileBesideTheTarget) {
  const std::string target = path("dir/settings.json");
  std::vector<std::string> seen;
  // The callback runs while the temporary file is open, so listing the directory from inside it
  // shows the state in between: "dir" already exists, and the single entry is not yet the target.
  ASSERT_TRUE(atomicWrite(target, [&](OutputStream&) -> Status {
    for (auto& e : fs::directory_iterator(fsPath(path("dir")))) seen.push_back(utf8Path(e.path().filename()));
    return {};
  }));
  ASSERT_EQ(seen.size(), 1u);
  const std::string digits = seen[0].substr(std::string(".scrollcap-").size());
  EXPECT_TRUE(seen[0].starts_with(".scrollcap-")) << seen[0];
  EXPECT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) << seen[0];
  // A callback that writes nothing but succeeds still produces the target, as an empty file.
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(leftovers(), 0);
}

TEST_F(AtomicWrite, ReplacesAnExistingFile) {
  const std::string target = path("settings.json");
  // The old content is longer on purpose: overwriting in place without truncating would leave
  // "newold and longer content".
  put(target, "an old and longer content");
  ASSERT_TRUE(atomicWrite(target, writes("new")));
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(leftovers(), 0);
}

TEST_F(AtomicWrite, FailedWriteLeavesTheTargetAsItWas) {
  struct Case {
    const char* label;
    bool existed;
  };
  for (const Case c : {Case{"existing target", true}, Case{"no target yet", false}}) {
    SCOPED_TRACE(c.label);
    const std::string target = path(std::string(c.label) + ".json");
    if (c.existed) put(target, "old settings\n");
    const Status s = atomicWrite(target, [](OutputStream& out) -> Status {
      const std::uint8_t some[] = {'p', 'a', 'r', 't'};
      // Some bytes go out before the failure, so the temporary file is not empty when the write is
      // abandoned.
      if (auto w = out.write(some); !w) return w;
      return fail("磁盘已满");
    });
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "磁盘已满");
    // With no earlier target, a failed write must not create one either.
    EXPECT_EQ(fs::exists(fsPath(target)), c.existed);
    if (c.existed) {
      EXPECT_EQ(read(target), "old settings\n");
    }
    EXPECT_EQ(leftovers(), 0);
  }
}

TEST_F(AtomicWrite, FailedRenameRemovesTheTemporaryFile) {
  // A non-empty directory cannot be replaced by a file on any system.
  const std::string target = path("taken");
  fs::create_directories(fsPath(target));
  put(path("taken/inside"), "x");
  const Status s = atomicWrite(target, writes("data"));
  ASSERT_FALSE(s);
  // The prefix shows that the callback's write went through and only the last step failed.
  EXPECT_TRUE(s.error().text().starts_with("rename ")) << s.error().text();
  EXPECT_TRUE(fs::is_directory(fsPath(target)));
  EXPECT_EQ(read(path("taken/inside")), "x");
  EXPECT_EQ(leftovers(), 0);
}

TEST_F(AtomicWrite, DirectoryThatCannotBeCreatedIsAnErrorAndNothingIsWritten) {
  // A regular file where a parent directory should be fails for every user, root included.
  const std::string file = path("plain-file");
  put(file, "keep");
  bool called = false;
  const Status s = atomicWrite(path("plain-file/sub/settings.json"), [&](OutputStream&) -> Status {
    called = true;
    return {};
  });
  ASSERT_FALSE(s);
  // The message names the path component that blocks the way, "plain-file", rather than the deeper
  // directory that was asked for.
  EXPECT_TRUE(s.error().text().starts_with("mkdir " + file + ": ")) << s.error().text();
  EXPECT_FALSE(called);
  EXPECT_EQ(read(file), "keep");
}

TEST_F(AtomicWrite, UnwritableDirectoryIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits; Windows has no read-only directories of this kind";
#else
  const std::string dir = path("locked");
  fs::create_directories(fsPath(dir));
  // Read and execute without write: the directory can be listed and entered, but no file can be
  // created in it.
  fs::permissions(fsPath(dir), fs::perms::owner_read | fs::perms::owner_exec);
  {
    // Root ignores permission bits, so a probe file that opens means the condition under test
    // cannot be set up.
    std::ofstream probe(fsPath(dir + "/probe"));
    if (probe) GTEST_SKIP() << "permissions are not enforced for this user (running as root)";
  }
  const Status s = atomicWrite(dir + "/settings.json", writes("x"));
  ASSERT_FALSE(s);
  // The temporary file is created beside the target, so its name, not the target's, appears in the
  // error.
  EXPECT_TRUE(s.error().text().starts_with("open " + dir + "/.scrollcap-")) << s.error().text();
  EXPECT_FALSE(fs::exists(fsPath(dir + "/settings.json")));
#endif
}

}  // namespace
}  // namespace scrollcap
