/*
 * Runs recordVideo with scripted grabs, ticks, wall clock and video writer, so that the
 * timestamps, durations and results of a recording can be compared exactly. The fixture's prepare
 * fills a recordingSetup with callbacks that hand out the scripted pieces and note in the fixture
 * what the recorder did with them; record does the same and then runs it. Files and folders are
 * real ones below a temporary directory, because moving the video into place and cleaning up are
 * part of what is checked. The last tests call moveWithoutReplacing, completeMp4 and
 * removeAbandonedRecordings directly on files they build themselves.
 */
#include "core/video/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/fs/path.h"
#include "core/image/resample.h"
#include "core/output/save_image.h"
#include "core/video/nv12.h"
#include "support/pictures.h"
#include "temp_dir.h"

namespace scrollcap {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
namespace fs = std::filesystem;

// Ticks at scripted times; after the last one the recording is stopped at `end`.
struct scriptedPacer final : recordingPacer {
  std::vector<nanoseconds> ticks;
  nanoseconds end{};
  nanoseconds now{};
  nanoseconds* interval = nullptr;  // where the test sees what the loop asked for
  nanoseconds* limit = nullptr;
  std::size_t next = 0;
  // Writes through both pointers unchecked, so they must be set before the recorder starts the
  // pacer; prepare points them at fields of the fixture.
  void start(nanoseconds i, nanoseconds l) override { *interval = i, *limit = l; }
  nanoseconds elapsed() override { return now; }
  // Does not wait: each call jumps `now` to the next scripted time. Once the signal is cancelled
  // or the script is used up, `now` becomes `end`, so an elapsed() after the loop reads the time
  // of the stop.
  bool nextTick(const StopSignal& ctx) override {
    if (!ctx.cancelled() && next < ticks.size()) {
      now = ticks[next++];
      return true;
    }
    now = end;
    return false;
  }
};

// The defaulted equality lets a test compare the whole sequence of writes with one EXPECT_EQ.
struct written {
  nanoseconds timestamp, duration;
  std::uint8_t firstLuma;
  friend bool operator==(const written&, const written&) = default;
};

// Lives in the fixture and not in the writer, which is handed over to the recorder, so it can
// still be read when recordVideo has returned. Assigning {} clears the scripted failures along
// with the records.
struct log {
  std::string path;
  int width = 0, height = 0, fps = 0;
  std::vector<written> writes;
  std::vector<std::uint8_t> firstFrame;  // the bytes of the first write
  int finalizes = 0, closes = 0;
  bool openFails = false, finalizeFails = false;
  // The default of -1 matches no index, so no write fails.
  int failWrite = -1;  // the write (0-based) that fails
};

class fakeWriter final : public videoWriter {
 public:
  explicit fakeWriter(log& l) : log_(l) {}
  Status write(std::span<const std::uint8_t> nv12, nanoseconds t, nanoseconds d) override {
    // The number of logged writes is the index of the current one. A failed write is not logged,
    // so the number stands still and any further write would fail too: with failWrite = 1 the
    // first write passes and the second fails.
    if (static_cast<int>(log_.writes.size()) == log_.failWrite) return fail("写入视频帧失败（0x80004005）");
    if (log_.writes.empty()) log_.firstFrame.assign(nv12.begin(), nv12.end());
    // NV12 begins with the luma plane, so byte 0 is the luma of the top left pixel, enough to
    // recognise a flat frame.
    log_.writes.push_back({t, d, nv12[0]});
    return {};
  }
  Status finalize() override {
    // Counted before the scripted failure, so a failed attempt shows up as well.
    ++log_.finalizes;
    if (log_.finalizeFails) return fail("完成 MP4 文件失败（0x80004005）");
    return {};
  }
  void close() override { ++log_.closes; }

 private:
  log& log_;
};

// A frame of one grey, so the luma written tells which frame it was.
RgbaImage grey(int width, int height, std::uint8_t value) { return testing::flatPicture(width, height, value); }

// The callbacks built here capture the fixture by pointer or reference, so `setup` may only be run
// while the fixture lives.
class RecorderTest : public scrollcap::testing::TempDirTest {
 protected:
  // A recording of `frames` (grabbed in turn; a failure or another size as scripted).
  videoResult record(std::vector<Result<RgbaImage>> frames, std::vector<nanoseconds> ticks, nanoseconds end,
                     std::int64_t fps = 30) {
    prepare(std::move(frames), std::move(ticks), end, fps);
    return recordVideo(setup);
  }
  void prepare(std::vector<Result<RgbaImage>> frames, std::vector<nanoseconds> ticks, nanoseconds end,
               std::int64_t fps) {
    // A raw pointer to the current signal: a test that replaces ctx must do so before calling
    // prepare.
    setup.ctx = ctx.get();
    setup.directory = path("videos");
    setup.fps = fps;
    setup.grab = [this, frames = std::move(frames), grabbed = std::size_t{0}]() mutable -> Result<RgbaImage> {
      // The index stops at the last entry, so a short list repeats it: one frame with two ticks is
      // grabbed three times. The list must not be empty, since there would be no entry to stop at.
      return frames[std::min(grabbed++, frames.size() - 1)];
    };
    setup.progress = [&](nanoseconds t) { reports.push_back(t); };
    setup.saving = [&] { ++savings; };
    setup.openWriter = [&](const std::string& p, int w, int h, int f) -> Result<std::unique_ptr<videoWriter>> {
      // Noted before the scripted failure, so writer.path is set even when opening fails.
      writer.path = p, writer.width = w, writer.height = h, writer.fps = f;
      if (writer.openFails) return fail("创建 MP4 文件失败（0x80070057）");
      // Gives the recorder a real file to move or delete.
      std::ofstream(fsPath(p)) << "mp4";  // the file the writer makes
      return std::unique_ptr<videoWriter>(new fakeWriter(writer));
    };
    // Copies ticks and end, because the parameters of prepare are gone when the recorder asks for
    // its pacer.
    setup.pacer = [this, ticks, end] {
      auto p = std::make_unique<scriptedPacer>();
      p->ticks = ticks;
      p->end = end;
      p->interval = &interval;
      p->limit = &limit;
      return std::unique_ptr<recordingPacer>(std::move(p));
    };
    // A clock that stands still makes the stamp in the file name predictable.
    setup.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000)); };
  }

 public:
  // What is left in the video directory.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a missing directory gives an empty range instead of an exception, so a
    // recording that never made the folder counts as having left nothing.
    for (const auto& e : fs::directory_iterator(fsPath(path("videos")), ec))
      names.push_back(utf8Path(e.path().filename()));
    return names;
  }

  // Public because the failure table below reaches these through a RecorderTest&, which protected
  // access would not allow from a test's derived class.
  std::shared_ptr<StopSignal> ctx = StopSignal::create();
  recordingSetup setup;
  log writer;
  nanoseconds interval{}, limit{};
  std::vector<nanoseconds> reports;
  int savings = 0;
};

TEST_F(RecorderTest, FramesAreStampedByRealTimeAndTheLastOneClosesTheVideo) {
  const auto r =
      record({grey(64, 48, 10), grey(64, 48, 200), grey(64, 48, 90), grey(64, 48, 30)}, {33ms, 120ms, 133ms}, 140ms);
  ASSERT_FALSE(r.err) << r.err->text();
  // The tick at 120 ms came late (66 and 100 were dropped): the second frame lasts longer.
  EXPECT_EQ(writer.writes, (std::vector<written>{{0ms, 33ms, videoLuma(10, 10, 10)},
                                                 {33ms, 87ms, videoLuma(200, 200, 200)},
                                                 {120ms, 13ms, videoLuma(90, 90, 90)},
                                                 {133ms, 7ms, videoLuma(30, 30, 30)}}));
  // The four durations add up to it: 33 + 87 + 13 + 7.
  EXPECT_EQ(r.duration, 140ms);
  // One second divided by 30, with the fraction cut off.
  EXPECT_EQ(interval, 33'333'333ns);
  EXPECT_EQ(limit, 300s);
  EXPECT_EQ(writer.width, 64);
  EXPECT_EQ(writer.fps, 30);
  EXPECT_EQ(writer.finalizes, 1);
  EXPECT_GE(writer.closes, 1);
  EXPECT_EQ(savings, 1);
  // Written inside a temporary directory, then moved into place: only the video remains.
  EXPECT_EQ(fsPath(writer.path).filename(), "recording.mp4");
  EXPECT_TRUE(utf8Path(fsPath(writer.path).parent_path().filename()).starts_with(".tavrin-recording-"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{utf8Path(fsPath(r.path).filename())});
  EXPECT_EQ(utf8Path(fsPath(r.path).filename()), "recording-" + fileStamp(setup.now()) + ".mp4");
}

TEST_F(RecorderTest, AStopBeforeTheFirstTickSavesOneFrameOfAtLeastOneInterval) {
  // With no ticks the pacer ends at once at 5 ms. One interval at 10 frames per second is 100 ms,
  // so the only frame is stretched from 5 to 100.
  const auto r = record({grey(40, 40, 50)}, {}, 5ms, 10);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(writer.writes, (std::vector<written>{{0ms, 100ms, videoLuma(50, 50, 50)}}));
  EXPECT_EQ(r.duration, 100ms);
  EXPECT_EQ(reports, std::vector<nanoseconds>{0ns});
}

TEST_F(RecorderTest, TheLastFrameLastsAtLeastOneMillisecond) {
  // The second frame is taken at the very moment of the stop and would last 0 ms. It gets 1 ms,
  // not the 100 ms interval that a lone frame is stretched to.
  const auto r = record({grey(40, 40, 50), grey(40, 40, 60)}, {200ms}, 200ms, 10);
  ASSERT_FALSE(r.err);
  ASSERT_EQ(writer.writes.size(), 2u);
  EXPECT_EQ(writer.writes[1], (written{200ms, 1ms, videoLuma(60, 60, 60)}));
}

TEST_F(RecorderTest, EarlyEndsAreSavedWithTheirReason) {
  struct Case {
    const char* label;
    Result<RgbaImage> second;
    const char* reason;
  };
  // clang-format off
  const Case cases[] = {
      {"the window went away", fail("目标窗口已关闭或最小化"), "目标窗口已关闭或最小化"},
      {"the window grew by a pixel", grey(65, 48, 10), "录制窗口的尺寸已变化"},
      {"the screen layout changed", fail("屏幕布局已变化"), "屏幕布局已变化"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writer = {};
    // The clock is fixed, so a video left by the previous case would already hold the name this
    // one is to get.
    fs::remove_all(fsPath(path("videos")));
    // The second grab happens at the 33 ms tick and ends the recording there; the 66 ms tick is
    // not reached. The first frame would last 33 ms, just under the interval of 33.333333 ms, and
    // is raised to it.
    const auto r = record({grey(64, 48, 10), c.second}, {33ms, 66ms}, 70ms);
    // Here an error comes together with a path: it tells why the recording ended, while the video
    // itself was saved.
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err->text(), c.reason);
    EXPECT_FALSE(r.path.empty());
    EXPECT_TRUE(fs::exists(fsPath(r.path)));
    EXPECT_EQ(writer.writes.size(), 1u) << "the first frame, closed at the end";
    EXPECT_EQ(r.duration, 33'333'333ns) << "at least one frame interval";
  }
}

TEST_F(RecorderTest, ProgressAtStartThenAboutOnceASecond) {
  // The ticks at 500, 1200 and 2500 ms bring no report: they come 500, 200 and 400 ms after the
  // one before. The tick at 2100 comes 1100 ms after it.
  record({grey(40, 40, 1)}, {500ms, 1000ms, 1200ms, 2100ms, 2500ms}, 2600ms, 10);
  EXPECT_EQ(reports, (std::vector<nanoseconds>{0ns, 1000ms, 2100ms}));
}

TEST_F(RecorderTest, FailuresSaveNothingAndLeaveNothing) {
  struct Case {
    const char* label;
    std::function<void(RecorderTest&)> arrange;
    std::vector<Result<RgbaImage>> frames;
    std::int64_t fps;
    // Null for a cancellation, which is checked by its kind and not by its text.
    const char* text;
    bool cancellation;
  };
  // clang-format off
  const Case cases[] = {
      {"cancelled before the start", [](RecorderTest& t) { t.ctx->cancel(); }, {grey(40, 40, 1)}, 30, nullptr, true},
      {"an unknown frame rate", [](RecorderTest&) {}, {grey(40, 40, 1)}, 25, "无效的录屏帧率", false},
      {"the first grab fails", [](RecorderTest&) {}, {fail("目标窗口禁止截图")}, 30, "目标窗口禁止截图", false},
      {"31 pixels wide", [](RecorderTest&) {}, {grey(31, 40, 1)}, 30, "录制范围太小，至少需要 32×32 像素", false},
      {"the writer cannot open", [](RecorderTest& t) { t.writer.openFails = true; }, {grey(40, 40, 1)}, 30,
       "创建 MP4 文件失败（0x80070057）", false},
      {"a frame cannot be written", [](RecorderTest& t) { t.writer.failWrite = 1; }, {grey(40, 40, 1)}, 30,
       "写入视频帧失败（0x80004005）", false},
      {"the last frame cannot be written", [](RecorderTest& t) { t.writer.failWrite = 2; }, {grey(40, 40, 1)}, 30,
       "写入视频帧失败（0x80004005）", false},
      {"finalizing fails", [](RecorderTest& t) { t.writer.finalizeFails = true; }, {grey(40, 40, 1)}, 30,
       "完成 MP4 文件失败（0x80004005）", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // One case cancels the signal, so each gets a new one. The resets must come before arrange, or
    // they would wipe out the failure it scripts.
    ctx = StopSignal::create();
    writer = {};
    fs::remove_all(fsPath(path("videos")));
    c.arrange(*this);
    // The first grab and two ticks make three frames. Write 1 gets its duration from the 66 ms
    // tick, write 2 from the stop, so failWrite 1 and 2 cover a failure during the recording and
    // one at its end.
    const auto r = record(c.frames, {33ms, 66ms}, 70ms, c.fps);
    ASSERT_TRUE(r.err);
    EXPECT_TRUE(r.path.empty());
    if (c.cancellation) {
      EXPECT_TRUE(r.err->isCancellation());
    } else {
      EXPECT_EQ(r.err->text(), c.text);
    }
    EXPECT_TRUE(leftovers().empty()) << "something of the recording remains";
    // A path alone does not prove that there was a writer to close, as it is also noted when
    // opening fails.
    if (!writer.path.empty() && !writer.openFails) {
      EXPECT_GE(writer.closes, 1) << "the writer is closed";
    }
  }
}

TEST_F(RecorderTest, CancelledWhileGrabbingTheFirstFrame) {
  prepare({grey(40, 40, 1)}, {}, 1ms, 30);
  // Replaces the grab that prepare has set, so it must come after that call.
  setup.grab = [this]() -> Result<RgbaImage> {
    ctx->cancel();  // the user stops during the first grab
    // The grab itself succeeds, so the cancellation can only be noticed from the signal. Without
    // that, this would look like a stop before the first tick, which saves one frame.
    return grey(40, 40, 1);
  };
  const auto r = recordVideo(setup);
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err->isCancellation());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RecorderTest, SizesThatAreKeptAndSizesThatAreScaled) {
  struct Case {
    int width, height;
    int outWidth, outHeight;
  };
  // NV12 stores colour at half the size in both directions, so the sides must be even: 33 becomes
  // 32. For 3842×100 the width comes down to 3840, the height in proportion is 99.9, and the even
  // number below that is 98.
  for (const Case& c : {Case{33, 33, 32, 32}, Case{1920, 1080, 1920, 1080}, Case{3842, 100, 3840, 98}}) {
    SCOPED_TRACE(c.width);
    writer = {};
    fs::remove_all(fsPath(path("videos")));
    const auto r = record({grey(c.width, c.height, 77)}, {}, 1ms, 10);
    ASSERT_FALSE(r.err) << r.err->text();
    EXPECT_EQ(writer.width, c.outWidth);
    EXPECT_EQ(writer.height, c.outHeight);
    // A flat frame stays flat through the scaling.
    EXPECT_EQ(writer.writes.at(0).firstLuma, videoLuma(77, 77, 77));
  }
}

TEST_F(RecorderTest, AScaledFrameIsThePlainResamplingOfTheGrab) {
  // Whatever kernel and threads the recorder scales with, the video gets the plain code's
  // pixels.
  const RgbaImage frame = testing::noisePicture({0, 0, 4100, 90}, 5);
  const auto r = record({frame}, {}, 1ms, 10);
  ASSERT_FALSE(r.err) << r.err->text();
  const Point size = videoSize({frame.width(), frame.height()});
  ASSERT_EQ(writer.width, size.x);
  ASSERT_EQ(writer.height, size.y);
  // One column less could come from making an odd width even; a larger loss shows that the
  // comparison below is about a resampled frame.
  ASSERT_LT(size.x, frame.width() - 1) << "the frame is scaled";
  RgbaImage scaled(size.x, size.y);
  resampleTent(frame.row(0), frame.width(), frame.height(), frame.stride(), scaled.row(0), size.x, size.y,
               scaled.stride(), 4, resampleKernel::plain);
  // One luma byte for each pixel and half as many bytes of colour: 32×32 takes 1024 + 512 = 1536.
  std::vector<std::uint8_t> want(static_cast<std::size_t>(size.x) * size.y * 3 / 2);
  rgbaToNV12(want, scaled, size, nv12Kernel::plain);
  EXPECT_EQ(writer.firstFrame, want);
}

TEST_F(RecorderTest, AFinishedVideoIsNeverDeletedWhenItCannotBeMovedIntoPlace) {
  // A name taken meanwhile moves on to the next stamp; the user's file is not replaced.
  prepare({grey(40, 40, 1)}, {}, 1ms, 10);
  // Keeps the retries from pausing the test.
  setup.moveRetryPause = 0ms;
  std::vector<std::string> targets;
  int taken = 2;
  setup.moveFile = [&](const std::string& from, const std::string& to) {
    targets.push_back(utf8Path(fsPath(to).filename()));
    // The first two targets are reported as taken; the third call makes the real move.
    if (taken-- > 0) return EEXIST;
    return moveWithoutReplacing(from, to);
  };
  auto r = recordVideo(setup);
  ASSERT_FALSE(r.err) << r.err->text();
  EXPECT_FALSE(r.leftInPlace);
  ASSERT_EQ(targets.size(), 3u);
  // The clock does not advance between the attempts, so a different name can only come from the
  // recorder moving the stamp on itself.
  EXPECT_NE(targets[0], targets[1]);
  EXPECT_NE(targets[1], targets[2]);
  EXPECT_EQ(utf8Path(fsPath(r.path).filename()), targets[2]);
  // The temporary directory is gone too once the video has been moved out of it.
  EXPECT_EQ(leftovers(), std::vector<std::string>{targets[2]});

  // A move that keeps failing (the file held by another program) is retried, then the
  // video stays where it was written, and the result says where and why.
  fs::remove_all(fsPath(path("videos")));
  writer = {};
  prepare({grey(40, 40, 1)}, {}, 1ms, 10);
  setup.moveRetryPause = 0ms;
  int attempts = 0;
  setup.moveFile = [&](const std::string&, const std::string&) {
    ++attempts;
    return EACCES;
  };
  r = recordVideo(setup);
  EXPECT_GT(attempts, 1) << "a failed move is tried again";
  EXPECT_TRUE(r.leftInPlace);
  EXPECT_EQ(r.path, writer.path) << "the video stays under its temporary name";
  ASSERT_TRUE(fs::exists(fsPath(r.path)));
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err->text().starts_with("无法移到保存目录（rename " + writer.path + " ")) << r.err->text();
  // Only the move is repeated, not the finishing of the file.
  EXPECT_EQ(writer.finalizes, 1);
}

TEST_F(RecorderTest, ARenameNeverReplacesAFile) {
  const std::string from = path("a.mp4"), to = path("b.mp4");
  std::ofstream(fsPath(from)) << "new";
  std::ofstream(fsPath(to)) << "old";
  // The taken name is reported as the return value, the same code that makes the recorder try
  // another name above. Both files must stay as they were.
  EXPECT_EQ(moveWithoutReplacing(from, to), EEXIST);
  std::ifstream in(fsPath(to));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
  EXPECT_TRUE(fs::exists(fsPath(from)));
}

// MP4 boxes: a 32-bit length (0: to the end of the file; 1: a 64-bit length follows the
// type), the type, the body.
std::string box(const char* type, std::size_t body, std::uint32_t length = 0xFFFFFFFF) {
  // The default stands for the true length, body plus 8 header bytes. Any other value is written
  // as given, which makes the damaged boxes: box("moov", 40, 4000) is 48 bytes long but claims
  // 4000.
  if (length == 0xFFFFFFFF) length = static_cast<std::uint32_t>(body + 8);
  std::string b;
  // MP4 lengths are big-endian, so the highest byte goes first.
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>(length >> shift & 0xFF));
  b += type;
  b.append(body, 'x');
  return b;
}
std::string bigBox(const char* type, std::size_t body) {
  std::string b = box(type, 0, 1);
  b.resize(8);
  // The 64-bit length counts the whole box with its 16 header bytes: a body of 100 gives 116.
  const std::uint64_t length = body + 16;
  for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<char>(length >> shift & 0xFF));
  b.append(body, 'x');
  return b;
}

TEST_F(RecorderTest, AbandonedRecordingsAreRemovedAndCompleteVideosKept) {
  struct Case {
    const char* label;
    std::string bytes;
    bool complete;
  };
  // clang-format off
  const Case cases[] = {
      {"finalized: ftyp, mdat, moov", box("ftyp", 16) + box("mdat", 300) + box("moov", 40), true},
      {"moov first, mdat to the end", box("ftyp", 16) + box("moov", 40) + box("mdat", 30, 0), true},
      {"64-bit mdat", box("ftyp", 16) + bigBox("mdat", 100) + box("moov", 40), true},
      {"killed while writing: no moov", box("ftyp", 16) + box("mdat", 300), false},
      {"mdat still growing (length 0)", box("ftyp", 16) + box("mdat", 300, 0), false},
      {"moov cut short", box("ftyp", 16) + box("mdat", 300) + box("moov", 40).substr(0, 30), false},
      {"a box longer than the file", box("ftyp", 16) + box("moov", 40, 4000), false},
      {"a length smaller than its header", box("ftyp", 16, 4) + box("moov", 40), false},
      {"empty", "", false},
  };
  // clang-format on
  const std::string videos = path("videos");
  fs::create_directories(fsPath(videos));
  std::vector<std::string> kept;
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own numbered directory, named as the recorder names its temporary ones,
    // so the single cleanup below meets them all.
    const std::string dir = utf8Path(fsPath(videos) / (std::string(temporaryRecordingPrefix) + std::to_string(++n)));
    fs::create_directories(fsPath(dir));
    const std::string file = utf8Path(fsPath(dir) / "recording.mp4");
    // Binary mode keeps the bytes from being translated on platforms that convert line ends.
    std::ofstream(fsPath(file), std::ios::binary) << c.bytes;
    EXPECT_EQ(completeMp4(file), c.complete) << c.label;
    if (c.complete) kept.push_back(utf8Path(fsPath(dir).filename()));
  }
  // Not ours to remove: another folder, a file with our prefix, the user's videos.
  fs::create_directories(fsPath(videos) / "holiday");
  // The prefix alone does not mark something for removal: this is a file, not a directory.
  std::ofstream(fsPath(videos) / (std::string(temporaryRecordingPrefix) + "note")) << "x";
  std::ofstream(fsPath(videos) / "recording-1.mp4") << "x";
  kept.insert(kept.end(), {"holiday", std::string(temporaryRecordingPrefix) + "note", "recording-1.mp4"});

  removeAbandonedRecordings(videos);
  auto left = leftovers();
  // Directory iteration has no fixed order, so both lists are sorted before they are compared.
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  removeAbandonedRecordings(path("missing"));  // a save folder that is gone: nothing to do
}

}  // namespace
}  // namespace scrollcap
