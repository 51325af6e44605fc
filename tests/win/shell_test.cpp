/*
 * Runs the Win32 window, shell, tray and icon code against the real system and checks what the
 * system reports back. The shell tests share one order: set a name, take the single-instance lock,
 * register callbacks, then block in run() on the test's thread, which is thereby the UI thread.
 * Worker threads and tasks push from outside with dispatch, window messages or synthetic keys, and
 * a quit makes run() return. Results are collected in locals captured by reference, so workers are
 * joined before the final checks. The names differ from test to test, as the lock and the host
 * window are found by name.
 */
#include "win/shell.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app_icon.h"
#include "../core/temp_dir.h"
#include "app/settings_control.h"
#include "core/fs/path.h"
#include "core/settings/settings.h"
#include "win/capture_port.h"
#include "core/image/png.h"
#include "core/stop_signal.h"
#include "win/mp4_writer.h"
#include "win/icon.h"
#include "win/tray.h"
#include "win/win_string.h"
#include "win/window.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using testing::fixturePath;
using testing::pumpUntil;
using testing::runFixture;
using testing::underWine;

// The first row is a frameless panel, the second relies on the defaults for whatever it does not
// set. Sizes in the options are unscaled, so a width of 368 is compared with scaleForSystem(368)
// and not with 368 pixels.
TEST(Win32Window, OptionsBecomeStylesAndWindowsStartHidden) {
  struct Case {
    const char* label;
    app::WindowOptions options;
    bool caption, thickFrame, topmost, toolWindow;
  };
  // clang-format off
  const Case cases[] = {
      {"panel", {.title = "Scrollcap", .width = 368, .height = 326, .frameless = true, .resizable = false,
                 .alwaysOnTop = true, .skipTaskbar = true},
       false, false, true, true},
      {"settings", {.title = "Scrollcap · 设置", .width = 800, .height = 610, .minWidth = 710, .minHeight = 510},
       true, true, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto created = Win32Window::create(c.options);
    ASSERT_TRUE(created) << created.error().text();
    Win32Window& w = **created;
    const LONG_PTR style = GetWindowLongPtrW(w.hwnd(), GWL_STYLE);
    const LONG_PTR ex = GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask
    // keeps a window that has just one of them from counting as captioned.
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, c.caption);
    EXPECT_EQ((style & WS_THICKFRAME) != 0, c.thickFrame);
    EXPECT_EQ((ex & WS_EX_TOPMOST) != 0, c.topmost);
    EXPECT_EQ((ex & WS_EX_TOOLWINDOW) != 0, c.toolWindow);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(IsWindowVisible(w.hwnd()));
    EXPECT_EQ(w.bounds().width, scaleForSystem(c.options.width));
    EXPECT_EQ(w.bounds().height, scaleForSystem(c.options.height));
    wchar_t title[64];
    GetWindowTextW(w.hwnd(), title, 64);
    EXPECT_EQ(utf8String(title), c.options.title);

    // The limits are asked for directly with the message that Windows sends before a resize, so no
    // window has to be dragged. A row without a minimum has 0 in minWidth and skips the check.
    MINMAXINFO mmi{};
    SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (c.options.minWidth) {
      EXPECT_EQ(mmi.ptMinTrackSize.x, scaleForSystem(c.options.minWidth));
      EXPECT_EQ(mmi.ptMinTrackSize.y, scaleForSystem(c.options.minHeight));
    }
  }
}

TEST(Win32Window, CloseCanBePreventedAndHideAndMoveWork) {
  auto created = Win32Window::create({.title = "close test", .width = 200, .height = 100});
  ASSERT_TRUE(created);
  auto w = *created;
  int closes = 0, hides = 0;
  bool prevent = true;
  // The return value decides: true keeps the window, false lets the close go through and destroy
  // it. The callback reads `prevent` by reference, so the test can switch the answer between two
  // requests.
  w->onClose([&] {
    ++closes;
    return prevent;
  });
  w->onHide([&] { ++hides; });
  w->show();
  EXPECT_TRUE(w->isVisible());
  w->setPosition(40, 50);
  EXPECT_EQ(w->bounds().x, 40);
  EXPECT_EQ(w->bounds().y, 50);
  // A posted message waits in this thread's queue until pumpUntil dispatches it. The handle must
  // still be valid once the callback has counted the refused request.
  PostMessageW(w->hwnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(pumpUntil([&] { return closes == 1; }));
  EXPECT_TRUE(IsWindow(w->hwnd()));
  w->hide();
  // Checked without pumping, so the callback has to run inside hide() itself.
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(w->isVisible());
  // Kept apart from the object so that IsWindow can be asked about the old handle after the window
  // is destroyed.
  HWND hwnd = w->hwnd();
  prevent = false;
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pumpUntil([&] { return closes == 2; }));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(w->isVisible());
}

// Follows two quit requests from a worker thread. The first is refused in onBeforeQuit and leaves
// the loop running; the second passes, closes the window and ends run(). That gives two
// before-quit calls but one will-quit call.
TEST(Win32Shell, DispatchRunsOnTheUiThreadAndQuitHonoursBeforeQuit) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestLoop");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  const DWORD ui = GetCurrentThreadId();
  std::atomic<DWORD> ranOn = 0;
  std::atomic<bool> afterDispatch = false;
  int beforeQuits = 0, willQuits = 0;
  bool windowClosed = false;
  std::thread worker;
  // Declared outside onReady so that the window outlives that callback and is still there to be
  // closed by the quit.
  std::shared_ptr<app::Window> window;

  shell.onReady([&] {
    auto made = shell.createWindow({.title = "quit test", .width = 100, .height = 100});
    ASSERT_TRUE(made) << made.error().text();
    window = std::move(*made);
    // Refuses a close unless the shell is already quitting. A quit that asked its windows before
    // setting quitting() would be turned down here.
    window->onClose([&] {
      windowClosed = true;
      return !shell.quitting();
    });
    worker = std::thread([&] {
      int value = 0;
      // The closure writes to a local of the worker by reference. Had dispatch returned before
      // running it, `value` could still be 0 on the next line and the closure could outlive the
      // variable.
      shell.dispatch([&] {
        ranOn = GetCurrentThreadId();
        value = 42;
      });
      afterDispatch = value == 42;  // dispatch waited for the closure
      shell.quit();                 // refused once
      shell.quit();                 // allowed
    });
  });
  shell.onBeforeQuit([&](app::QuitEvent& e) {
    if (++beforeQuits == 1) e.preventDefault();
  });
  shell.onWillQuit([&] { ++willQuits; });
  ASSERT_TRUE(shell.run());
  worker.join();
  EXPECT_EQ(ranOn.load(), ui);
  EXPECT_TRUE(afterDispatch);
  EXPECT_EQ(beforeQuits, 2);
  EXPECT_EQ(willQuits, 1);
  EXPECT_TRUE(windowClosed);
  EXPECT_TRUE(shell.quitting());
}

TEST(Win32Shell, ACloseRequestToTheProgramIsAQuitRequest) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestClose");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  // The host window carries the shell's name as its title, so it can be found from outside by
  // class and name. It exists as soon as the lock is taken, before run().
  HWND host = FindWindowW(L"ScrollcapShellHost", L"ScrollcapShellTestClose");
  ASSERT_NE(host, nullptr);
  const DWORD ui = GetCurrentThreadId();
  int beforeQuits = 0;
  bool aliveAtSecondRequest = false;
  std::atomic<bool> ended = false;
  std::thread watchdog;
  shell.onReady([&] {
    PostMessageW(host, WM_CLOSE, 0, 0);
    // Should the requests go unheard, end the loop anyway so that the test fails.
    watchdog = std::thread([&] {
      // Waits at most 200 × 50 ms, about ten seconds, and looks at `ended` on each turn so that a
      // passing test is not held up. WM_QUIT goes straight to the UI thread's queue, past
      // onBeforeQuit, which leaves the count short of 2.
      for (int i = 0; i < 200 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!ended) PostThreadMessageW(ui, WM_QUIT, 0, 0);
    });
  });
  shell.onBeforeQuit([&](app::QuitEvent& e) {
    if (++beforeQuits == 1) {
      e.preventDefault();  // refused: the program keeps its window for the next request
      PostMessageW(host, WM_CLOSE, 0, 0);
    } else {
      // The default handling of WM_CLOSE destroys a window. A live host at the second request
      // shows that the refused one did not fall through to it.
      aliveAtSecondRequest = IsWindow(host) != FALSE;
    }
  });
  ASSERT_TRUE(shell.run());
  ended = true;
  watchdog.join();
  EXPECT_EQ(beforeQuits, 2);
  EXPECT_TRUE(aliveAtSecondRequest);
  EXPECT_TRUE(shell.quitting());
}

// Runs a client program as the second start. Exit status 3 means that the client got the lock
// itself, 0 that a running instance took its arguments.
TEST(Win32Shell, SecondStartHandsItsArgumentsToTheRunningInstance) {
  const std::wstring client = fixturePath(L"shell_client.exe");
  ASSERT_NE(GetFileAttributesW(client.c_str()), INVALID_FILE_ATTRIBUTES);
  // Nobody holds the lock: the client takes it itself.
  EXPECT_EQ(runFixture(L"\"" + client + L"\" ScrollcapShellTestAlone --settings"), 3);

  Win32Shell shell({});
  shell.setName("ScrollcapShellTestHandOver");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  std::vector<std::vector<std::string>> received;
  std::string cwd;
  std::atomic<int> clientStatus = -2;
  std::thread runner;
  shell.onReady([&] {
    // The client is run off the UI thread, because runFixture waits for it to end while the UI
    // thread has to be in its loop to receive the arguments.
    runner = std::thread([&] {
      clientStatus = runFixture(L"\"" + client + L"\" ScrollcapShellTestHandOver --settings \"二 words\" \"\"");
      // An empty closure serves as a barrier: dispatch comes back once the UI thread has reached
      // it, so the second client starts after that.
      shell.dispatch([&] {});
      clientStatus = runFixture(L"\"" + client + L"\" ScrollcapShellTestHandOver");
      shell.quit();
    });
  });
  shell.onSecondInstance([&](std::vector<std::string> args, std::string dir) {
    received.push_back(std::move(args));
    cwd = std::move(dir);
  });
  ASSERT_TRUE(shell.run());
  runner.join();
  EXPECT_EQ(clientStatus.load(), 0);
  ASSERT_EQ(received.size(), 2u);
  // The list starts at the first real argument, without the program or the shell name given to the
  // client. Quoting, non-ASCII text and the empty last argument must survive the trip.
  EXPECT_EQ(received[0], (std::vector<std::string>{"--settings", "二 words", ""}));
  EXPECT_TRUE(received[1].empty());
  EXPECT_FALSE(cwd.empty());
}

// A notification-area event for icon `id`, as Explorer sends it to icons that asked for
// the newer callback form (ours do): the event and the icon in lParam, a point in wParam.
void notify(Win32Shell& shell, UINT event, UINT id) {
  // MAKELPARAM puts the event in the low word and the icon's id in the high word; the point is x
  // 40, y 700. SendMessageW returns after the host has handled the event, even from another
  // thread, so callers can check the effect on the next line.
  SendMessageW(shell.host(), Win32Shell::trayCallbackMessage, MAKEWPARAM(40, 700), MAKELPARAM(event, id));
}

TEST(Win32Tray, IconIsAddedAndItsRectangleFallsBackToZero) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestTray");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  auto tray = shell.createTray("scrollcap", app::appIcon(app::idleAccent), "Scrollcap");
  ASSERT_TRUE(tray) << tray.error().text();
  const app::Bounds b = (*tray)->bounds();
  // Wine cannot tell the rectangle; Windows gives a real one. Never half of each.
  EXPECT_EQ(b.width == 0 || b.height == 0, b == app::Bounds{});
  (*tray)->setTooltip("Scrollcap · 就绪");
  (*tray)->destroy();
}

// The icon in the shell's newer callback form, as Explorer sends it: a selection by mouse
// (NIN_SELECT) or by keyboard (NIN_KEYSELECT, from Win+B, the arrows and Enter or Space) is
// a click, WM_CONTEXTMENU (also Shift+F10) opens the menu, and the plain mouse messages that
// come with them are not acted on twice.
TEST(Win32Tray, KeyboardAndMouseSelectionInTheNewerCallbackForm) {
  // No loop is run in this test. The host belongs to this thread, so a sent message goes directly
  // into its window procedure and the counters are up to date when it returns.
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestTrayKeys");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  auto tray = shell.createTray("scrollcap", app::appIcon(app::idleAccent), "Scrollcap");
  ASSERT_TRUE(tray) << tray.error().text();
  int clicks = 0, menus = 0;
  (*tray)->onClick([&] { ++clicks; });
  (*tray)->onRightClick([&] { ++menus; });
  auto send = [&](UINT event, UINT forId = 1) { notify(shell, event, forId); };
  struct Step {
    const char* label;
    UINT event;
    int clicks, menus;
  };
  // The numbers are running totals after the step, not changes. NIN_SELECT brings clicks to 1 and
  // the first NIN_KEYSELECT to 2; the repeat straight after it must leave 2.
  const Step steps[] = {
      {"the button going down and up comes before the selection", WM_LBUTTONDOWN, 0, 0},
      {"", WM_LBUTTONUP, 0, 0},
      {"a mouse selection", NIN_SELECT, 1, 0},
      {"Enter on the icon", NIN_KEYSELECT, 2, 0},
      {"the same key press reported again", NIN_KEYSELECT, 2, 0},
      {"the right button", WM_RBUTTONUP, 2, 0},
      {"the context menu, by mouse or Shift+F10", WM_CONTEXTMENU, 2, 1},
  };
  for (const Step& s : steps) {
    send(s.event);
    EXPECT_EQ(clicks, s.clicks) << s.label;
    EXPECT_EQ(menus, s.menus) << s.label;
  }
  // The id in the high word has to be compared too: an event that is a click for icon 1 must do
  // nothing when it names icon 7.
  send(NIN_SELECT, 7);
  EXPECT_EQ(clicks, 2) << "another icon's selection";
  (*tray)->destroy();
}

// The capacity includes the terminator: with 4, "abcdef" keeps three characters. "ab" plus a
// surrogate pair is four units, so the cut would fall inside the pair and both halves go. With
// capacity 3 the leading pair fits exactly in the two usable units.
TEST(Win32Tray, FixedFieldsAreCutWithoutSplittingSurrogates) {
  struct Case {
    const char* label;
    std::wstring text;
    std::size_t capacity;
    std::wstring expected;
  };
  // clang-format off
  const Case cases[] = {
      {"fits", L"abc", 8, L"abc"},
      {"cut", L"abcdef", 4, L"abc"},
      {"pair at the cut is dropped whole", L"ab\xD83D\xDE00", 4, L"ab"},
      {"pair before the cut kept", L"\xD83D\xDE00xy", 3, L"\xD83D\xDE00"},
      {"empty", L"", 4, L""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    wchar_t field[16];
    // Filled with a visible character first, so that a missing terminator shows up as '#' in the
    // text read back.
    std::fill(std::begin(field), std::end(field), L'#');
    copyField(field, c.capacity, c.text);
    EXPECT_EQ(std::wstring(field), c.expected);
  }
}

TEST(Icon, PngBecomesAnAlphaIcon) {
  auto icon = iconFromPng(app::appIcon(app::recordingAccent));
  ASSERT_TRUE(icon) << icon.error().text();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon->get(), &info));
  // GetIconInfo makes new copies of both bitmaps and leaves them to the caller, so they are given
  // owners at once.
  unique_bitmap color(info.hbmColor), mask(info.hbmMask);
  BITMAPINFO bi{};
  // The negative height asks for rows from the top down, so row y starts at y * 32 pixels. With 32
  // bits per pixel the bytes come as blue, green, red, alpha: pixel (4, 4) begins at (4 * 32 + 4)
  // * 4 = 528.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB};
  std::vector<std::uint8_t> px(32 * 32 * 4);
  HDC dc = GetDC(nullptr);
  ASSERT_EQ(GetDIBits(dc, color.get(), 0, 32, px.data(), &bi, DIB_RGB_COLORS), 32);
  ReleaseDC(nullptr, dc);
  auto at = [&](int x, int y) { return &px[(y * 32 + x) * 4]; };
  EXPECT_EQ(at(4, 4)[0], 38);   // blue
  EXPECT_EQ(at(4, 4)[1], 38);   // green
  EXPECT_EQ(at(4, 4)[2], 220);  // red
  EXPECT_EQ(at(4, 4)[3], 255);
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(16, 16)[3], 255);
  // Three bytes that are no PNG must give an error and not an empty icon.
  EXPECT_FALSE(iconFromPng(std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace scrollcap::win

namespace scrollcap::win {
namespace {

// Whether the host still has a notification-area icon of this id.
bool iconExists(HWND host, UINT id) {
  // Asks by trying a change: NIM_MODIFY fails for an icon that the notification area does not
  // know, and does not add one. The change is a real one, though: it writes the zeroed tip over
  // the tooltip of an icon that exists.
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = host;
  d.uID = id;
  d.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

// The worker plays the background thread and goes through notices, clipboard and tasks in turn.
// The notice callbacks run on the UI thread while the worker waits in SendMessageW, so `clicks`
// needs no lock; flags set off the UI thread are atomic.
TEST(Win32Shell, NoticesClipboardAndTasksFromABackgroundThread) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestNotices");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  const DWORD ui = GetCurrentThreadId();
  std::vector<std::string> clicks;
  std::atomic<DWORD> clickThread = 0;
  std::atomic<bool> temporaryShown = false, temporaryGone = false, trayNotice = false, clipboardWritten = false;
  std::atomic<DWORD> taskThread = 0;
  std::atomic<HRESULT> taskCom = E_FAIL, captureCom = E_FAIL;
  std::atomic<bool> writerOpened = false;
  std::string writerError;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps test programs running side by side from writing the same file.
  const std::string videoFile = utf8String(temp) + "scrollcap-shell-" + std::to_string(GetCurrentProcessId()) + ".mp4";
  std::thread worker;
  std::shared_ptr<app::TrayIcon> tray;

  shell.onReady([&] {
    worker = std::thread([&] {
      // No icon of the program's own yet: the notice gets a temporary one.
      auto shown = shell.showNotification({"tavrin-screenshot-result", "已保存文件", "a.png", [&] {
                                             clicks.push_back("temporary");
                                             clickThread = GetCurrentThreadId();
                                           }});
      temporaryShown = shown.has_value() && iconExists(shell.host(), Win32Shell::temporaryTrayId);
      // By the time this returns, the callback has run on the UI thread and the temporary icon
      // must be gone, so the next line can look at once.
      notify(shell, NIN_BALLOONUSERCLICK, Win32Shell::temporaryTrayId);
      temporaryGone = !iconExists(shell.host(), Win32Shell::temporaryTrayId);

      // The icon is created on the UI thread. As dispatch waits, `tray` is set before the next
      // notice looks for an icon to use.
      shell.dispatch([&] { tray = *shell.createTray("scrollcap", app::appIcon(app::idleAccent), "Scrollcap"); });
      trayNotice =
          shell.showNotification({"tavrin-screenshot-result", "已复制图片", "", [&] { clicks.push_back("tray"); }})
              .has_value();
      // A timed-out notice is not clicked afterwards.
      notify(shell, NIN_BALLOONTIMEOUT, 1);
      // The timeout has already dropped the callback, so this click must add nothing. That is why
      // "tray" is absent from the expected clicks while "tray 2" is there.
      notify(shell, NIN_BALLOONUSERCLICK, 1);
      (void)shell.showNotification({"tavrin-screenshot-result", "已复制图片", "", [&] { clicks.push_back("tray 2"); }});
      notify(shell, NIN_BALLOONUSERCLICK, 1);

      clipboardWritten = shell.writeClipboardImage({.image = RgbaImage(3, 2)}).has_value();

      // Each kind of task in the apartment it needs, as our own code meets it there: shell
      // work single-threaded; a capture multithreaded, where the recording's writer asks
      // for the multithreaded apartment again and must get it (not RPC_E_CHANGED_MODE).
      std::atomic<bool> ran = false;
      // runTask does not wait for its closure, hence the loop on `ran` below. That loop also keeps
      // the captured locals alive until the task is done with them.
      shell.runTask(app::taskKind::shellWork, [&] {
        taskThread = GetCurrentThreadId();
        // S_OK would mean that COM was not yet set up on this thread, RPC_E_CHANGED_MODE that it
        // was set up for the other apartment kind. S_FALSE counts as success and has to be
        // balanced by CoUninitialize as well.
        taskCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // S_FALSE: already done for us
        if (SUCCEEDED(taskCom.load())) CoUninitialize();
        ran = true;
      });
      while (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ran = false;
      shell.runTask(app::taskKind::capture, [&] {
        captureCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(captureCom.load())) CoUninitialize();
        auto writer = openVideoWriter(videoFile, 64, 48, 15);
        writerOpened = writer.has_value();
        if (writer) {
          (*writer)->close();
        } else {
          writerError = writer.error().text();
        }
        ran = true;
      });
      while (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Removed on the UI thread, like its creation, and before quit() while the loop still serves
      // dispatch.
      shell.dispatch([&] { tray->destroy(); });
      shell.quit();
    });
  });
  ASSERT_TRUE(shell.run());
  worker.join();
  EXPECT_TRUE(temporaryShown);
  EXPECT_TRUE(temporaryGone) << "the temporary icon stays after its notice was clicked";
  EXPECT_EQ(clickThread.load(), ui);
  EXPECT_TRUE(trayNotice);
  EXPECT_EQ(clicks, (std::vector<std::string>{"temporary", "tray 2"}));
  EXPECT_TRUE(clipboardWritten);
  EXPECT_NE(taskThread.load(), 0u);
  EXPECT_NE(taskThread.load(), ui);
  EXPECT_EQ(taskCom.load(), S_FALSE);
  EXPECT_EQ(captureCom.load(), S_FALSE);
  if (underWine()) {
    // Known Wine gap: no MP4 sink. The writer gets past COM and fails at its own step.
    EXPECT_FALSE(writerOpened);
    EXPECT_EQ(writerError, "创建 MP4 文件失败（0x80070057）");
  } else {
    EXPECT_TRUE(writerOpened) << writerError;
  }
  DeleteFileW(winString(videoFile).c_str());
}

TEST(Win32Shell, TheSessionEndSavesWhatRunsBeforeTheProgramEnds) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestSessionEnd");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  auto stop = StopSignal::create();
  std::vector<std::string> events;  // on the UI thread only
  std::atomic<bool> running = false, saved = false, savedWhenEnded = false, loopEnded = false;
  std::atomic<LRESULT> query = -1;
  std::thread system;
  // Cancelling here is what wakes the run below; otherwise it would sit out its 60 seconds while
  // the session waits to end.
  shell.onBeforeQuit([&](app::QuitEvent& e) {
    events.push_back(e.sessionEnding ? "before quit, session ending" : "before quit");
    stop->cancel();
  });
  shell.onWillQuit([&] { events.push_back("will quit"); });
  shell.onReady([&] {
    // A run that goes on until it is stopped, then saves and reports on the UI thread.
    shell.runTask(app::taskKind::capture, [&] {
      shell.dispatch([&] { events.push_back("running"); });
      running = true;
      stop->waitFor(std::chrono::seconds(60));
      // The UI thread is still busy with the session message at this point. It has to go on
      // serving dispatched closures while it waits for the task, or the two would block each other
      // and `saved` would not be set.
      shell.dispatch([&] { events.push_back("saved"); });
      saved = true;
    });
    // Windows at log-off, from outside the program's UI thread.
    system = std::thread([&] {
      while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      query = SendMessageW(shell.host(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
      SendMessageW(shell.host(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
      // Read directly after WM_ENDSESSION returns, since Windows may end the process from then on.
      // True here means that the handler held the message until the task had saved.
      savedWhenEnded = saved.load();
      // Without a session end of its own the program would run on: end the test anyway.
      for (int i = 0; i < 500 && !loopEnded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Reached after 500 × 10 ms, about five seconds, if run() has not returned by then. This
      // adds a plain "before quit" to the events, so the comparison fails instead of the test
      // hanging.
      if (!loopEnded) shell.quit();
    });
  });
  ASSERT_TRUE(shell.run());
  loopEnded = true;
  system.join();
  EXPECT_EQ(query.load(), TRUE) << "a log-off is never refused";
  EXPECT_TRUE(savedWhenEnded) << "the run was saved before the program let the session end";
  EXPECT_EQ(events, (std::vector<std::string>{"running", "before quit, session ending", "saved", "will quit"}));
}

TEST(Win32Shell, AQuitClosesTheWindowsOfTasksAndWaitsForThemToReturn) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestTasks");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  std::atomic<HWND> dialog = nullptr;
  std::atomic<bool> returned = false, lateDispatchRan = false;
  shell.onReady([&] {
    // A task holding a window, as the folder dialog does until the user closes it.
    shell.runTask(app::taskKind::shellWork, [&] {
      // The window belongs to the task's thread, and Windows lets just that thread destroy it. The
      // quit therefore has to reach it by message, which the loop below receives; the loop ends
      // when the handle is no longer a window.
      HWND w = CreateWindowExW(0, L"STATIC", L"task window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
      dialog = w;
      MSG msg;
      while (IsWindow(w) && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      // What the task hands back now arrives after the loop: it is not run.
      shell.dispatch([&] { lateDispatchRan = true; });
      // Set after the dispatch above, which must therefore return even though its closure is
      // dropped. If it waited for a loop that has ended, run() and the task would wait for each
      // other.
      returned = true;
    });
    // Has to run alongside the first task, which is still in its message loop. Waiting for
    // `dialog` makes sure the window is open when the quit comes.
    shell.runTask(app::taskKind::shellWork, [&] {
      while (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      shell.quit();
    });
  });
  ASSERT_TRUE(shell.run());
  EXPECT_TRUE(returned) << "run() returned before its task";
  EXPECT_FALSE(lateDispatchRan);
  EXPECT_FALSE(IsWindow(dialog.load())) << "the task's window was closed";
}

TEST(Win32Tray, TheIconComesBackWhenTheTaskbarIsCreatedAgain) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestTaskbar");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  // Both start with the failing value. `lost` takes the answer of iconExists after the deletion,
  // so false is the wanted result: it proves that the icon was really gone before the shell put it
  // back.
  bool lost = true, back = false;
  shell.onReady([&] {
    auto tray = shell.createTray("scrollcap", app::appIcon(app::idleAccent), "Scrollcap");
    ASSERT_TRUE(tray) << tray.error().text();
    // Explorer restarted: its notification area starts empty, then it says so to all.
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = shell.host();
    d.uID = 1;
    // Deleted behind the shell's back, so the tray object still takes its icon for present, as
    // after a restart of Explorer.
    Shell_NotifyIconW(NIM_DELETE, &d);
    lost = iconExists(shell.host(), 1);
    // RegisterWindowMessageW gives the same number for the same text throughout the session, so
    // this matches the number Explorer broadcasts. It is sent to the host alone, and is handled
    // before the next line looks.
    SendMessageW(shell.host(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    back = iconExists(shell.host(), 1);
    (*tray)->destroy();
    shell.quit();
  });
  ASSERT_TRUE(shell.run());
  EXPECT_FALSE(lost);
  EXPECT_TRUE(back) << "the icon was not added again";
}

}  // namespace
}  // namespace scrollcap::win

namespace scrollcap::win {
namespace {

// Presses the keys in order and lets them go in reverse: Ctrl, Alt, L down, then L, Alt, Ctrl up.
// The six events go out in one SendInput call, so no other input gets in between and no modifier
// stays down.
void pressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    // The iterator starts one past the last key, so it steps back before it is read. The loop
    // header has no step of its own, and an empty list skips the body.
    i.ki.wVk = *--it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

using Win32ShellWithFiles = scrollcap::testing::TempDirTest;

// First binds, compares and fires one combination by hand, then frees it and lets the settings
// code bind the same one from a file. The spellings vary in case, order, spaces and "control" for
// "ctrl" to show that combinations are compared and not strings.
TEST_F(Win32ShellWithFiles, GlobalShortcutsFireOnTheUiThreadAndCompareCombinations) {
  Win32Shell shell({});
  shell.setName("ScrollcapShellTestHotkeys");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  std::atomic<int> presses = 0;
  std::atomic<DWORD> firedOn = 0;
  Status first, twice, unparsable;
  // Starts out opposite to the expected results, so a closure that did not run cannot pass for a
  // success.
  bool registeredAfter = true, registeredSpelledOtherwise = false;
  std::string startupWarning;
  bool registeredOnce = false;
  std::thread worker;
  // A settings file whose screenshot and scrollcap strings differ only in case: one
  // combination, bound once, to the scrollcap.
  settings file = defaultSettings(path("shots"));
  file.ScrollcapKey = "ctrl+alt+l";
  ASSERT_TRUE(saveSettings(utf8Path(fsPath(path("config")) / "ScrollcapTool" / "settings.json"), file));
  app::settingsControl startup(
      shell, [](app::captureMode) {}, [] {}, [] {});
  bool loaded = false;
  shell.onReady([&] {
    first = shell.registerShortcut("Ctrl+Alt+L", [&] {
      firedOn = GetCurrentThreadId();
      ++presses;
    });
    twice = shell.registerShortcut("alt + CTRL + l", [] {});
    unparsable = shell.registerShortcut("Ctrl+Alt", [] {});
    registeredSpelledOtherwise = shell.isShortcutRegistered("control+alt+L");
    worker = std::thread([&] {
      pressKeys({VK_CONTROL, VK_MENU, 'L'});
      // Gives the hotkey up to 500 × 10 ms, about five seconds, to arrive. Unregistering before
      // that could lose the press.
      for (int i = 0; i < 500 && presses == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      shell.dispatch([&] {
        // Must come before startup.registerShortcuts(): while the combination is still bound here,
        // a second registration of it is refused, as `twice` shows.
        shell.unregisterShortcut("ctrl+alt+l");
        registeredAfter = shell.isShortcutRegistered("Ctrl+Alt+L");
        loaded = startup.load(path("shots"), path("config"));
        startup.registerShortcuts();
        startupWarning = startup.shortcutWarning();
        registeredOnce = shell.isShortcutRegistered("CTRL+ALT+L");
      });
      shell.quit();
    });
  });
  ASSERT_TRUE(shell.run());
  worker.join();
  EXPECT_TRUE(first) << first.error().text();
  EXPECT_FALSE(twice) << "the same combination twice";
  EXPECT_FALSE(unparsable);
  EXPECT_TRUE(registeredSpelledOtherwise);
  EXPECT_EQ(presses.load(), 1);
  // run() has returned on the thread that called it, so the current thread is the UI thread the
  // callback should have used.
  EXPECT_EQ(firedOn.load(), GetCurrentThreadId());
  EXPECT_FALSE(registeredAfter);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(startupWarning, "");
  EXPECT_TRUE(registeredOnce);
}

}  // namespace
}  // namespace scrollcap::win
