// Recording over the real screen and the real Media Foundation of this system.
#include "win/recording.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/fs/path.h"
#include "win/gdi_capture.h"
#include "win/screen_procs.h"
#include "win/shell.h"
#include "win/win_string.h"
#include "win_test_util.h"

namespace scrollcap::win {
namespace {

using testing::underWine;

TEST(Recording, TheRegionGrabFollowsTheScreenLayout) {
  const selection inside{{10, 10, 74, 58}, {}, videoOutput};
  auto frame = recordingGrab(inside)();
  ASSERT_TRUE(frame) << frame.error().text();
  EXPECT_EQ(frame->bounds(), (Rect{0, 0, 64, 48}));

  // The monitor holding the region is gone: the virtual screen no longer contains it.
  static int metrics[4];
  const Rect screen = virtualScreen();
  metrics[0] = screen.x0, metrics[1] = screen.y0, metrics[2] = 50, metrics[3] = screen.height();
  screenProcs t = systemProcs();
  t.metric = [](int index) -> int {
    return index >= 76 && index <= 79 ? metrics[index - 76] : GetSystemMetrics(index);
  };
  scopedScreenProcs scoped(t);
  auto gone = recordingGrab(inside)();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "屏幕布局已变化");
}

// The timer requests made through the procedure table, and whether a grab saw one held.
std::atomic<int> timerAsks = 0, timerEnds = 0, timerPeriod = 0;
std::atomic<bool> grabbedWithPreciseTimer = false;

TEST(Recording, ARecordingOnTheCaptureTaskSavesOrFailsAtItsStepLeavingNothing) {
  const std::string dir =
      utf8String(testing::tempPath(L"scrollcap-recording-" + std::to_wstring(GetCurrentProcessId())));
  screenProcs table = systemProcs();
  table.timerPrecision = [](UINT period) -> MMRESULT {
    ++timerAsks;
    timerPeriod = static_cast<int>(period);
    return timeBeginPeriod(period);
  };
  table.timerPrecisionEnd = [](UINT period) -> MMRESULT {
    ++timerEnds;
    return timeEndPeriod(period);
  };
  table.bitBlt = [](HDC d, int x, int y, int w, int h, HDC s, int sx, int sy, DWORD op) -> BOOL {
    grabbedWithPreciseTimer = timerAsks > timerEnds;
    return BitBlt(d, x, y, w, h, s, sx, sy, op);
  };
  const scopedScreenProcs scoped(table);

  // On the program's own path: a capture task of the shell, set up as every capture is.
  Win32Shell shell({});
  shell.setName("ScrollcapRecordingTest");
  ASSERT_TRUE(shell.requestSingleInstanceLock());
  auto ctx = StopSignal::create();
  int reports = 0;
  videoResult r;
  shell.onReady([&] {
    shell.runTask(app::taskKind::capture, [&] {
      r = recordSelection(
          *ctx, {{0, 0, 64, 48}, {}, videoOutput}, dir, 15,
          [&](std::chrono::nanoseconds) {
            if (++reports == 1) ctx->cancel();  // stop at once: one frame
          },
          [] {});
      shell.quit();
    });
  });
  ASSERT_TRUE(shell.run());
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(fsPath(dir), ec))
    left.push_back(utf8Path(e.path().filename()));
  if (underWine()) {
    // Known Wine gap: no MP4 sink. The recording fails at its named step (not at COM, as
    // on a thread in the wrong apartment) and leaves nothing.
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err->text(), "创建 MP4 文件失败（0x80070057）");
    EXPECT_TRUE(r.path.empty());
    EXPECT_TRUE(left.empty());
  } else {
    ASSERT_FALSE(r.err) << r.err->text();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("recording-") && left[0].ends_with(".mp4")) << left[0];
  }
  // A precise timer for the length of the recording, and only then.
  EXPECT_EQ(timerAsks.load(), 1);
  EXPECT_EQ(timerEnds.load(), 1);
  EXPECT_EQ(timerPeriod.load(), 1);
  EXPECT_TRUE(grabbedWithPreciseTimer);
  std::filesystem::remove_all(fsPath(dir), ec);
}

}  // namespace
}  // namespace scrollcap::win
