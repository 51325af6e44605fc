// The system folder picker as the settings window opens it: on a worker thread, modal to
// its owner, titled, opened in the start folder.
#include "win/folder_dialog.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <optional>
#include <thread>

#include "win/win_string.h"
#include "win/win_test_util.h"
#include "win/window.h"

namespace scrollcap::win {
namespace {

using testing::pumpUntil;

class FolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"scrollcap-pick-" + std::to_wstring(GetTickCount());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    auto made = Win32Window::create({.title = "owner", .width = 300, .height = 200, .hidden = false});
    ASSERT_TRUE(made);
    owner = *made;
  }
  void TearDown() override {
    // A dialog the test could not find is closed, so that its thread ends.
    while (worker.joinable() && !done.load()) {
      EnumThreadWindows(
          workerId.load(),
          [](HWND h, LPARAM) -> BOOL {
            PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
          },
          0);
      pumpUntil([&] { return done.load(); }, 1000);
    }
    if (worker.joinable()) worker.join();
    RemoveDirectoryW(folder.c_str());
  }
  // Opens the dialog on a worker thread and returns its window once it is up.
  HWND open() {
    done = false;
    worker = std::thread([this] {
      workerId = GetCurrentThreadId();
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      result = pickFolderDialog(owner->hwnd(), "选择保存目录", utf8String(folder));
      CoUninitialize();
      done = true;
    });
    HWND dialog = nullptr;
    pumpUntil([&] {
      dialog = FindWindowW(nullptr, L"选择保存目录");
      return (dialog && IsWindowVisible(dialog)) || done.load();
    });
    return dialog;
  }
  // Presses a button of the dialog until it closes: a dialog still setting itself up
  // drops the command.
  Result<std::optional<std::string>> press(HWND dialog, WPARAM button) {
    for (int i = 0; i < 100 && !done.load(); ++i) {
      PostMessageW(dialog, WM_COMMAND, button, 0);
      pumpUntil([&] { return done.load(); }, 200);
    }
    if (!done.load()) return fail("the dialog did not close");
    worker.join();
    return *result;
  }

  std::wstring folder;
  std::shared_ptr<Win32Window> owner;
  std::thread worker;
  std::atomic<bool> done = false;
  std::atomic<DWORD> workerId = 0;
  std::optional<Result<std::optional<std::string>>> result;
};

TEST_F(FolderDialogTest, CancelChoosesNothing) {
  HWND dialog = open();
  ASSERT_NE(dialog, nullptr) << "no dialog titled 选择保存目录";
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner->hwnd());
  EXPECT_TRUE(pumpUntil([&] { return !IsWindowEnabled(owner->hwnd()); }, 5000))
      << "the dialog is not modal to its owner";
  auto chosen = press(dialog, IDCANCEL);
  ASSERT_TRUE(chosen) << chosen.error().text();
  EXPECT_FALSE(chosen->has_value());
  EXPECT_TRUE(pumpUntil([&] { return IsWindowEnabled(owner->hwnd()) != FALSE; }, 5000));
}

TEST_F(FolderDialogTest, AFolderTypedAndConfirmedIsTheAnswer) {
  HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  // The user types the folder's path into the dialog's name field and confirms.
  HWND edit = nullptr;
  pumpUntil(
      [&] {
        EnumChildWindows(
            dialog,
            [](HWND h, LPARAM found) -> BOOL {
              wchar_t cls[32];
              GetClassNameW(h, cls, 32);
              if (lstrcmpiW(cls, L"Edit") != 0 || !IsWindowVisible(h)) return TRUE;
              *reinterpret_cast<HWND*>(found) = h;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&edit));
        return edit != nullptr;
      },
      5000);
  ASSERT_NE(edit, nullptr) << "the dialog has no name field";
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  auto chosen = press(dialog, IDOK);
  ASSERT_TRUE(chosen) << chosen.error().text();
  ASSERT_TRUE(chosen->has_value());
  EXPECT_EQ(CompareStringOrdinal(winString(**chosen).c_str(), -1, folder.c_str(), -1, TRUE), CSTR_EQUAL) << **chosen;
}

}  // namespace
}  // namespace scrollcap::win
