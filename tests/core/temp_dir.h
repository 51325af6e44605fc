/*
 * Gives each test its own directory: SetUp creates it before the test body runs and TearDown
 * deletes it afterwards, whatever the test left there. A test builds a name with path, then hands
 * that string to the static helpers or to the code under test. Names travel as strings and pass
 * through fsPath and utf8Path wherever they meet the filesystem library.
 */
#pragma once
// A fresh directory for each test, removed afterwards, with small file helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs/path.h"

namespace scrollcap::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates directories made within one clock tick of this process; the clock
    // value helps separate processes, whose counters all start at 0.
    static std::atomic<int> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            fsPath("scrollcap-test-" + std::to_string(now) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    namespace fs = std::filesystem;
    // The error_code overloads keep a failed cleanup from throwing out of TearDown.
    std::error_code ec;
#ifndef _WIN32
    // A test may have made a directory unwritable.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(root_, ec))
      if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
#endif
    fs::remove_all(root_, ec);
  }

  std::string path(std::string_view relative) const { return utf8Path(root_ / fsPath(relative)); }
  // A file that cannot be opened reads as an empty string.
  static std::string read(const std::string& p) {
    std::ifstream in(fsPath(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void put(const std::string& p, std::string_view bytes) {
    std::ofstream out(fsPath(p), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    // Iteration order is unspecified, so sort before comparing with a fixed list.
    for (auto& e : std::filesystem::directory_iterator(fsPath(dir))) out.push_back(utf8Path(e.path().filename()));
    return out;
  }
  // Temporary files of atomic writes left anywhere under the test directory.
  int leftovers() const {
    int n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(root_))
      if (utf8Path(e.path().filename()).starts_with(".scrollcap-")) ++n;
    return n;
  }

  std::filesystem::path root_;
};

}  // namespace scrollcap::testing
