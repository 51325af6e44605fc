#include "core/longshot/capture_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "core/image/png.h"
#include "core/longshot/long_run.h"
#include "core/longshot/stitch.h"
#include "scroll_fixture.h"

namespace scrollcap {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr int pageWidth = 320, bodyRows = 500, pixelsPerNotch = 40;

// A window showing a page through a viewport, scrolled by the loop's wheel turns (or by
// "the user" in manual runs); every callback call is recorded.
struct scriptedWindow {
  RgbaImage header = [] {
    RgbaImage h(pageWidth, 40);
    fillRows(h, 0, 40, 200);
    return h;
  }();
  RgbaImage footer = [] {
    RgbaImage f(pageWidth, 24);
    fillRows(f, 0, 24, 90);
    return f;
  }();
  RgbaImage page;
  int offset = 0;
  int grabs = 0, waits = 0;
  std::vector<int> scrolls;
  std::vector<scrollcapProgress> reports;
  std::optional<int> failGrab;    // the grab (1-based) that fails
  std::optional<int> failScroll;  // the scroll (1-based) that fails
  int stopAfterGrabs = -1;        // stopped() answers true once this many grabs happened
  std::vector<int> userScrolls;   // manual runs: the offset the user leaves at each step wait
  int stepWaits = 0;
  // Manual runs: after the user's scroll the window repaints its lower rows only by the
  // next short wait; a grab before that shows them as they were.
  bool repaintLag = false;
  int painted = 0;  // the offset the lower rows show
  // A small counter that changes at every grab, as an animation does.
  bool animated = false;
  // Manual runs: the user keeps turning the wheel, this many rows before each of the first
  // `scrollingGrabs` grabs.
  int scrollEveryGrab = 0, scrollingGrabs = 0;

  explicit scriptedWindow(int pageRows, int start = 0) : page(richPage(pageWidth, pageRows, 5)), offset(start) {}

  int maxOffset() const { return page.height() - bodyRows; }
  RgbaImage frameAt(int at) const { return windowFrames(header, page, footer, bodyRows, {at})[0]; }

  legacyCaptureInput input() {
    return {
        .grab = [this]() -> Result<RgbaImage> {
          if (failGrab && ++grabs == *failGrab) return fail("截图失败（测试）");
          if (!failGrab) ++grabs;
          if (grabs <= scrollingGrabs) painted = offset = std::min(offset + scrollEveryGrab, maxOffset());
          RgbaImage f = frameAt(offset);
          if (repaintLag && painted != offset) {
            const RgbaImage stale = frameAt(painted);
            const int top = 40 + bodyRows * 3 / 4;
            for (int y = top; y < 40 + bodyRows; ++y) std::memcpy(f.row(y), stale.row(y), pageWidth * 4);
          }
          if (animated)
            for (int y = 50; y < 60; ++y)
              for (int x = 100; x < 120; ++x) f.at(x, y)[0] = static_cast<std::uint8_t>(grabs * 50);
          return f;
        },
        .scroll = [this](int notches) -> Status {
          scrolls.push_back(notches);
          if (failScroll && static_cast<int>(scrolls.size()) == *failScroll) return fail("无法向目标窗口发送滚动操作");
          offset = std::clamp(offset - notches * pixelsPerNotch, 0, maxOffset());
          return {};
        },
        .wait =
            [this](std::chrono::nanoseconds delay) {
              ++waits;
              if (delay == settleGap) {
                painted = offset;
                return true;
              }
              EXPECT_EQ(delay, stepWait);
              if (stepWaits < static_cast<int>(userScrolls.size())) offset = userScrolls[stepWaits];
              ++stepWaits;
              if (!repaintLag) painted = offset;
              return true;
            },
        .stopped = [this] { return stopAfterGrabs >= 0 && grabs >= stopAfterGrabs; },
        .progress = [this](scrollcapProgress p) { reports.push_back(p); },
    };
  }
};

std::vector<scrollcapProgress> counted(int n) {
  std::vector<scrollcapProgress> r;
  for (int i = 1; i <= n; ++i) r.push_back({i, false});
  return r;
}

// The frames are the window at these offsets, in this order.
void expectFrames(const scriptedWindow& w, const std::vector<RgbaImage>& frames, const std::vector<int>& offsets) {
  ASSERT_EQ(frames.size(), offsets.size());
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_TRUE(samePixels(frames[i], w.frameAt(offsets[i]))) << "frame " << i << " should show offset " << offsets[i];
}

TEST(CaptureLoop, AutomaticRunEndsWhenTheContentStopsMoving) {
  scriptedWindow w(3000);
  auto frames = captureLegacyFrames(w.input(), false, false);
  ASSERT_TRUE(frames) << frames.error().text();
  // 280 pixels a step, the last one clamped at 2500; the grab after it repeats and ends the run.
  expectFrames(w, *frames, {0, 280, 560, 840, 1120, 1400, 1680, 1960, 2240, 2500});
  EXPECT_EQ(w.grabs, 11);
  EXPECT_EQ(w.scrolls, std::vector<int>(10, -7));
  EXPECT_EQ(w.waits, 10);
  EXPECT_EQ(w.reports, counted(10));
}

TEST(CaptureLoop, UpwardRunReturnsTheFramesTopFirst) {
  scriptedWindow w(2000, 1500);
  auto frames = captureLegacyFrames(w.input(), true, false);
  ASSERT_TRUE(frames) << frames.error().text();
  expectFrames(w, *frames, {0, 100, 380, 660, 940, 1220, 1500});
  EXPECT_EQ(w.scrolls, std::vector<int>(7, 7));
}

TEST(CaptureLoop, SixtyFramesAtMostWithoutAFurtherScroll) {
  scriptedWindow w(61 * 280 + bodyRows);
  auto frames = captureLegacyFrames(w.input(), false, false);
  ASSERT_TRUE(frames) << frames.error().text();
  EXPECT_EQ(frames->size(), 60u);
  EXPECT_EQ(w.grabs, 60);
  EXPECT_EQ(w.scrolls.size(), 59u);
  EXPECT_EQ(w.waits, 59);
  EXPECT_EQ(w.reports.size(), 60u);
}

TEST(CaptureLoop, PageThatDoesNotMoveGivesOneFrame) {
  scriptedWindow w(bodyRows);
  auto frames = captureLegacyFrames(w.input(), false, false);
  ASSERT_TRUE(frames) << frames.error().text();
  expectFrames(w, *frames, {0});
  EXPECT_EQ(w.grabs, 2);
}

TEST(CaptureLoop, ManualRunNeverScrollsAndDropsRepeats) {
  scriptedWindow w(3000);
  // The user scrolls between some passes and not between others; Enter after the 8th
  // pass, each of two grabs: a frame and the one a moment later that confirms it.
  w.userScrolls = {0, 300, 300, 300, 700, 700, 1100};
  w.stopAfterGrabs = 16;
  auto frames = captureLegacyFrames(w.input(), false, true);
  ASSERT_TRUE(frames) << frames.error().text();
  expectFrames(w, *frames, {0, 300, 700, 1100});
  EXPECT_TRUE(w.scrolls.empty());
  EXPECT_EQ(w.reports, counted(4));
}

TEST(CaptureLoop, ManualRunTakesAFrameOnlyOnceTheWindowHasPaintedIt) {
  struct Case {
    const char* label;
    bool repaintLag, animated;
    int scrollEveryGrab;
    std::vector<int> userScrolls;
    int grabs;                 // grabs until the stop
    std::vector<int> offsets;  // of the frames taken; none to check for an animation
  };
  const Case cases[] = {
      {"a window still repainting after the user's scroll", true, false, 0, {300, 700, 1100}, 16,
       {0, 300, 700, 1100}},
      {"a window the user keeps scrolling is taken once it rests", false, false, 40, {}, 11, {400}},
      {"an animation in a part of the window is taken as it is", false, true, 0, {300, 700, 1100}, 4 * 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    scriptedWindow w(3000);
    w.repaintLag = c.repaintLag;
    w.animated = c.animated;
    w.scrollEveryGrab = c.scrollEveryGrab;
    w.scrollingGrabs = c.scrollEveryGrab ? 10 : 0;
    w.userScrolls = c.userScrolls;
    w.stopAfterGrabs = c.grabs;
    auto frames = captureLegacyFrames(w.input(), false, true);
    ASSERT_TRUE(frames) << frames.error().text();
    if (c.animated) {
      EXPECT_EQ(frames->size(), 4u);
    } else {
      expectFrames(w, *frames, c.offsets);
    }
  }
}

TEST(CaptureLoop, ManualRunStoppedWhileTheWindowSettlesKeepsWhatWasSettled) {
  scriptedWindow w(3000);
  w.userScrolls = {300};
  legacyCaptureInput input = w.input();
  int waits = 0;
  const auto wait = input.wait;
  // The second step's settle wait ends the run: its frame is not taken.
  input.wait = [&](std::chrono::nanoseconds delay) { return wait(delay) && ++waits < 3; };
  auto frames = captureLegacyFrames(input, false, true);
  ASSERT_TRUE(frames) << frames.error().text();
  expectFrames(w, *frames, {0});
}

TEST(CaptureLoop, SettledFramesForgiveACaretAndNothingElse) {
  scriptedWindow w(3000);
  const RgbaImage base = w.frameAt(0);
  auto changed = [&](int x0, int x1, int y0, int y1) {
    RgbaImage f = base.clone();
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) f.at(x, y)[1] ^= 0xFF;
    return f;
  };
  struct Case {
    const char* label;
    RgbaImage other;
    bool settled;
  };
  const Case cases[] = {
      {"the same picture", base.clone(), true},
      {"a blinking caret, two columns", changed(60, 62, 100, 118), true},
      {"a caret four columns wide", changed(60, 64, 100, 118), true},
      {"one changed character", changed(60, 65, 100, 112), false},
      {"a changed row", changed(0, pageWidth, 300, 301), false},
      {"another scroll position", w.frameAt(40), false},
      {"another size", RgbaImage(pageWidth, 100), false},
  };
  for (const Case& c : cases) EXPECT_EQ(settledFrames(base, c.other), c.settled) << c.label;
  RgbaImage apart = changed(10, 11, 100, 101);
  apart.at(200, 400)[0] ^= 0xFF;
  EXPECT_FALSE(settledFrames(base, apart)) << "changes far apart are not one caret";
  EXPECT_EQ(changedArea(base, apart), (Rect{10, 100, 201, 401}));
  EXPECT_EQ(changedArea(base, base.clone()), Rect{});
}

TEST(CaptureLoop, StopsAndFailures) {
  struct Case {
    const char* label;
    int stopAfterGrabs;
    std::optional<int> failGrab, failScroll;
    bool cancellation;
    const char* text;  // the error, when there is one
    std::size_t frames;
  };
  // clang-format off
  const Case cases[] = {
      {"a stop key before the first frame is a cancel", 0, {}, {}, true, nullptr, 0},
      {"a stop key after three frames keeps them", 3, {}, {}, false, nullptr, 3},
      {"a grab error drops every frame", -1, 3, {}, false, "截图失败（测试）", 0},
      {"a scroll error drops every frame", -1, {}, 2, false, "无法向目标窗口发送滚动操作", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    scriptedWindow w(3000);
    w.stopAfterGrabs = c.stopAfterGrabs;
    w.failGrab = c.failGrab;
    w.failScroll = c.failScroll;
    auto frames = captureLegacyFrames(w.input(), false, false);
    if (c.cancellation) {
      ASSERT_FALSE(frames);
      EXPECT_TRUE(frames.error().isCancellation());
    } else if (c.text) {
      ASSERT_FALSE(frames);
      EXPECT_EQ(frames.error().text(), c.text);
      EXPECT_FALSE(frames.error().isCancellation());
    } else {
      ASSERT_TRUE(frames) << frames.error().text();
      EXPECT_EQ(frames->size(), c.frames);
    }
  }
}

TEST(CaptureLoop, AWaitThatEndsTheRunKeepsTheFrames) {
  scriptedWindow w(3000);
  legacyCaptureInput input = w.input();
  int waits = 0;
  input.wait = [&](std::chrono::nanoseconds) { return ++waits < 2; };
  auto frames = captureLegacyFrames(input, false, false);
  ASSERT_TRUE(frames) << frames.error().text();
  EXPECT_EQ(frames->size(), 2u);
}

TEST(CaptureLoop, ScrollDirectionFromTheSettingAndTheTitle) {
  struct Case {
    std::int64_t setting;
    const char* title;
    scrollDirection direction;
  };
  // clang-format off
  const Case cases[] = {
      {0, "微信", {false, false}},
      {1, "文档", {true, false}},
      {2, "微信", {false, true}},
      {3, "", {true, true}},
      {4, "记事本", {false, false}},
      {4, "", {false, false}},
      {4, "微信", {true, false}},
      {4, "WeChat", {true, false}},
      {4, "企业微信 - 工作台", {true, false}},
      {4, "QQ", {true, false}},
      {4, "Timeline - Project", {true, false}},  // "tim" inside a longer word
      {4, "飞书", {true, false}},
      {4, "Lark Messenger", {true, false}},
      {4, "钉钉", {true, false}},
      {4, "DingTalk", {true, false}},
      {4, "Telegram Desktop", {true, false}},
      {4, "WhatsApp", {true, false}},
      {4, "Microsoft Teams", {true, false}},
      {4, "#general | SLACK", {true, false}},
      {4, "sLaCk", {true, false}},
      {4, "Optimal", {true, false}},  // "tim" again
      {4, "\xE2\x84\xAA" "ARL", {false, false}},
      {4, "LAR\xE2\x84\xAA", {true, false}},  // the Kelvin sign lower-cases to k
      {4, "Ｗｅｃｈａｔ", {false, false}},   // full-width letters stay full-width
      {4, "Document - Editor", {false, false}},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(legacyScrollDirection(static_cast<scrollStyle>(c.setting), c.title), c.direction)
        << c.setting << " " << c.title;
}

TEST(CaptureLoop, WaitContextEndsAtOnceOnCancellation) {
  auto ctx = StopSignal::create();
  EXPECT_TRUE(waitContext(*ctx, 5ms));
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    ctx->cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waitContext(*ctx, 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  canceller.join();
  EXPECT_FALSE(waitContext(*ctx, 0ms));
}

// The whole run, each way: the picture is the stitch of the frames the loop collects, top
// of the content first, its PNG comes with it, and the end of collection is reported once,
// after the last frame.
TEST(LongRun, EachWayGivesTheStitchedFramesTopFirstAndReportsTheEndOnce) {
  struct Case {
    const char* label;
    int pageRows, start;
    scrollDirection direction;
    std::vector<int> userScrolls;
    int stopAfterGrabs;
  };
  // clang-format off
  const Case cases[] = {
      {"automatic downwards", 3000, 0, {false, false}, {}, -1},
      {"automatic upwards", 2000, 1500, {true, false}, {}, -1},
      {"manual downwards, ended by a stop key", 3000, 0, {false, true}, {0, 300, 300, 700, 1100}, 6},
      {"manual upwards, ended by a stop key", 3000, 1100, {true, true}, {1100, 700, 700, 300, 0}, 6},
      {"a page that does not move", bodyRows, 0, {false, false}, {}, -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto scripted = [&] {
      scriptedWindow w(c.pageRows, c.start);
      w.userScrolls = c.userScrolls;
      w.stopAfterGrabs = c.stopAfterGrabs;
      return w;
    };
    scriptedWindow collecting = scripted();
    auto frames = captureLegacyFrames(collecting.input(), c.direction.up, c.direction.manual);
    ASSERT_TRUE(frames) << frames.error().text();
    auto expected = stitchFrames(*frames);
    ASSERT_TRUE(expected);

    scriptedWindow w = scripted();
    auto picture = runLongScreenshot(w.input(), c.direction);
    ASSERT_TRUE(picture) << picture.error().text();
    EXPECT_TRUE(samePixels(picture->image, *expected));
    ASSERT_TRUE(picture->png);
    auto decoded = decodePng(picture->png->joined());
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_TRUE(samePixels(*decoded, *expected));
    std::vector<scrollcapProgress> reports = counted(static_cast<int>(frames->size()));
    reports.push_back({static_cast<std::int64_t>(frames->size()), true});
    EXPECT_EQ(w.reports, reports);
  }
}

TEST(LongRun, ErrorsAndStopsBeforeTheFirstFrameEndItEitherWay) {
  for (const bool up : {false, true}) {
    SCOPED_TRACE(up ? "upwards" : "downwards");
    scriptedWindow failing(3000, up ? 2500 : 0);
    failing.failGrab = 3;
    auto failed = runLongScreenshot(failing.input(), {up, false});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "截图失败（测试）");
    EXPECT_EQ(failing.reports, counted(2));  // no end of collection: there is nothing to stitch

    scriptedWindow stopped(3000, up ? 2500 : 0);
    stopped.stopAfterGrabs = 0;
    auto cancelled = runLongScreenshot(stopped.input(), {up, false});
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancellation());
    EXPECT_TRUE(stopped.reports.empty());
  }
}

}  // namespace
}  // namespace scrollcap
