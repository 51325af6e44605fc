#include "core/video/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/fs/atomic_write.h"
#include "core/fs/path.h"
#include "core/fs/sys_file.h"
#include "core/fs/temporary_name.h"
#include "core/scope_exit.h"
#include "core/image/resample.h"
#include "core/output/save_image.h"
#include "core/settings/settings.h"
#include "core/video/nv12.h"

namespace scrollcap {
namespace {

using std::chrono::nanoseconds;
namespace fs = std::filesystem;

class steadyPacer final : public recordingPacer {
 public:
  void start(nanoseconds interval, nanoseconds limit) override {
    start_ = std::chrono::steady_clock::now();
    interval_ = interval;
    limit_ = limit;
    next_ = interval;
  }
  nanoseconds elapsed() override { return std::chrono::steady_clock::now() - start_; }
  bool nextTick(const StopSignal& ctx) override {
    for (;;) {
      const nanoseconds now = elapsed();
      if (now >= limit_) return false;
      if (now >= next_) {
        // The pending tick fires now; those missed meanwhile are dropped.
        next_ += interval_ * ((now - next_) / interval_ + 1);
        return true;
      }
      if (ctx.waitFor(std::min(next_, limit_) - now)) return false;
    }
  }

 private:
  std::chrono::steady_clock::time_point start_{};
  nanoseconds interval_{}, limit_{}, next_{};
};

constexpr char recordingNotMoved[] = "无法移到保存目录（%w）";

Error fileError(const std::string& what, int e) { return Error::system(what, e); }

// A fresh ".tavrin-recording-<number>" inside `directory`, made exclusively.
[[nodiscard]] Result<std::string> makeTemporaryDirectory(const std::string& directory) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = utf8Path(fsPath(directory) / fsPath(temporaryName(temporaryRecordingPrefix)));
    if (sysfile::makeDirectory(path) == 0) return path;
    if (errno != EEXIST) return fail(fileError("mkdir " + path, errno));
  }
  return fail(fileError("mkdir " + directory, EEXIST));
}

// Where a recording is written until it is complete. A name emptied is not removed at the
// end: the video was moved into place, or it stays where it is.
struct temporaryRecording {
  std::string directory, file;
};

// The saving directory (made when missing), a temporary directory in it, and the writer of
// the video there.
[[nodiscard]] Status openTemporaryRecording(const recordingSetup& s, Point size, temporaryRecording& temporary,
                                            std::unique_ptr<videoWriter>& writer) {
  if (auto made = makeDirectories(s.directory); !made) return made;
  auto directory = makeTemporaryDirectory(s.directory);
  if (!directory) return failed(directory);
  temporary.directory = *directory;
  temporary.file = utf8Path(fsPath(temporary.directory) / "recording.mp4");
  auto opened = s.openWriter(temporary.file, size.x, size.y, static_cast<int>(s.fps));
  if (!opened) return failed(opened);
  writer = std::move(*opened);
  return {};
}

// The NV12 picture the writer takes next: one buffer for the whole recording, on a
// cache-line boundary, made from each frame scaled to the video size when it is larger.
struct nv12Frame {
  std::unique_ptr<std::uint8_t[]> storage;
  std::span<std::uint8_t> bytes;
  Point size;
  RgbaImage scaled;  // empty when frames keep their size
};

nv12Frame makeNV12Frame(Point source, Point size) {
  nv12Frame f;
  const std::size_t nv12Bytes = static_cast<std::size_t>(size.x) * size.y * 3 / 2;
  f.storage.reset(new std::uint8_t[nv12Bytes + 64]);
  std::uint8_t* aligned = f.storage.get() + (64 - reinterpret_cast<std::uintptr_t>(f.storage.get()) % 64) % 64;
  f.bytes = std::span<std::uint8_t>(aligned, nv12Bytes);
  f.size = size;
  if (size.x < source.x - 1 || size.y < source.y - 1) f.scaled = RgbaImage(size.x, size.y);
  return f;
}

// Scaling a frame larger than the video is the heaviest step of a frame, and its rows are
// independent: the recording thread shares them with one helper.
constexpr int scalingThreads = 2;

void prepareFrame(nv12Frame& f, const RgbaImage& frame) {
  if (f.scaled.empty()) {
    rgbaToNV12(f.bytes, frame, f.size);
    return;
  }
  resampleTent(frame.row(frame.bounds().y0) + 0, frame.width(), frame.height(), frame.stride(), f.scaled.row(0),
               f.size.x, f.size.y, f.scaled.stride(), 4, resampleKernel::automatic, scalingThreads);
  rgbaToNV12(f.bytes, f.scaled, f.size);
}

// How the frame loop ended: when the frame still unwritten was grabbed, and why the loop
// stopped early, if it did.
struct loopEnd {
  nanoseconds previous{0};
  std::optional<Error> reason;
};

// A frame at every tick until the limit, the cancellation or a failed grab. Each frame is
// written when the next one arrives, so that its duration is known; the last stays
// prepared in `frame`.
[[nodiscard]] Result<loopEnd> recordFrames(const recordingSetup& s, recordingPacer& pacer, videoWriter& writer,
                                           nv12Frame& frame, Point source) {
  const StopSignal& ctx = *s.ctx;
  loopEnd end;
  nanoseconds lastReport(0);
  while (pacer.nextTick(ctx)) {
    if (ctx.cancelled()) break;
    const nanoseconds t = pacer.elapsed();
    if (t >= s.limit) break;
    auto grabbed = s.grab();
    if (!grabbed) {
      end.reason = std::move(grabbed.error());
      break;
    }
    if (grabbed->width() != source.x || grabbed->height() != source.y) {
      end.reason = Error("录制窗口的尺寸已变化");
      break;
    }
    if (auto written = writer.write(frame.bytes, end.previous, t - end.previous); !written) return failed(written);
    prepareFrame(frame, *grabbed);
    end.previous = t;
    if (t - lastReport >= std::chrono::seconds(1)) {
      if (s.progress) s.progress(t);
      lastReport = t;
    }
  }
  return end;
}

// Writes the last frame, shown until now (at least a millisecond), finalizes the video and
// closes the writer; the recording's length.
[[nodiscard]] Result<nanoseconds> finishVideo(const recordingSetup& s, recordingPacer& pacer,
                                              std::unique_ptr<videoWriter>& writer, const nv12Frame& frame,
                                              nanoseconds interval, nanoseconds previous) {
  if (s.saving) s.saving();
  const nanoseconds total = std::max(pacer.elapsed(), interval);
  const nanoseconds last = std::max<nanoseconds>(total - previous, std::chrono::milliseconds(1));
  if (auto written = writer->write(frame.bytes, previous, last); !written) return failed(written);
  if (auto finished = writer->finalize(); !finished) return failed(finished);
  writer->close();
  writer.reset();
  return total;
}

constexpr int moveAttempts = 8;

// Moves the finished video to a new "recording-<stamp>.mp4", never over an existing file.
// A taken name (made meanwhile) moves on to the next stamp; another failure is retried
// after a pause, and when it persists the video stays under its temporary name: a
// finished recording is never deleted.
videoResult placeRecording(const recordingSetup& s, temporaryRecording& temporary, nanoseconds total,
                           std::optional<Error> reason) {
  int error = 0;
  int attempt = 0, taken = 0;
  const std::string target = freshStampedPath(s.directory, "recording", ".mp4", s.now(), [&](const std::string& path) {
    for (;;) {
      error = s.moveFile(temporary.file, path);
      if (error == 0) return false;
      if (error == EEXIST) return ++taken < 1000;
      if (++attempt >= moveAttempts) return false;
      std::this_thread::sleep_for(s.moveRetryPause);
    }
  });
  if (error == 0) {
    temporary.file.clear();  // moved into place: nothing to remove but the directory
    return {target, total, std::move(reason)};
  }
  Error notMoved = Error::wrap(recordingNotMoved, Error::system("rename " + temporary.file + " " + target, error));
  videoResult kept{temporary.file, total, Error::join(std::move(reason), std::move(notMoved)), true};
  temporary.file.clear();
  temporary.directory.clear();
  return kept;
}

}  // namespace

int moveWithoutReplacing(const std::string& from, const std::string& to) {
  return sysfile::renameNoReplace(from, to) == 0 ? 0 : errno;
}

bool completeMp4(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t at = 0;
  bool movie = false;
  while (at < size) {
    unsigned char header[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (size - at < 8 || !in.read(reinterpret_cast<char*>(header), 8)) return false;
    std::uint64_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | header[i];
    std::uint64_t headerSize = 8;
    if (length == 1) {  // a 64-bit length follows the type
      if (size - at < 16 || !in.read(reinterpret_cast<char*>(header + 8), 8)) return false;
      length = 0;
      for (int i = 8; i < 16; ++i) length = length << 8 | header[i];
      headerSize = 16;
    } else if (length == 0) {  // runs to the end of the file
      length = size - at;
    }
    if (length < headerSize || length > size - at) return false;
    if (std::memcmp(header + 4, "moov", 4) == 0) movie = true;
    at += length;
  }
  return movie;
}

void removeAbandonedRecordings(const std::string& directory) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fsPath(directory), ec)) {
    const std::string name = utf8Path(entry.path().filename());
    std::error_code kind;
    if (!name.starts_with(temporaryRecordingPrefix) || !entry.is_directory(kind)) continue;
    const std::string video = utf8Path(entry.path() / "recording.mp4");
    if (!completeMp4(video)) sysfile::removeFile(video);
    std::error_code gone;
    fs::remove(entry.path(), gone);  // only once it is empty
  }
}

std::unique_ptr<recordingPacer> realTimePacer() { return std::make_unique<steadyPacer>(); }

std::string recordingTooSmallText() {
  char text[96];
  std::snprintf(text, sizeof text, "录制范围太小，至少需要 %d×%d 像素", smallestVideoSide, smallestVideoSide);
  return text;
}

videoResult recordVideo(const recordingSetup& s) {
  const StopSignal& ctx = *s.ctx;
  auto failed = [](Error e) { return videoResult{{}, {}, std::move(e)}; };
  if (ctx.cancelled()) return failed(Error::cancellation());
  if (!validRecordingFPS(s.fps)) return failed(Error("无效的录屏帧率"));

  auto first = s.grab();
  if (!first) return failed(std::move(first.error()));
  if (ctx.cancelled()) return failed(Error::cancellation());
  const Point source{first->width(), first->height()};
  const Point size = videoSize(source);
  if (size.x < smallestVideoSide || size.y < smallestVideoSide) return failed(Error(recordingTooSmallText()));

  temporaryRecording temporary;
  std::unique_ptr<videoWriter> writer;
  // Everything the recording holds on disk, released in this order on every way out: the
  // writer closed, the temporary file removed, the temporary directory removed.
  const scopeExit release([&] {
    if (writer) writer->close();
    if (!temporary.file.empty()) sysfile::removeFile(temporary.file);
    if (!temporary.directory.empty()) {
      std::error_code ec;
      fs::remove(fsPath(temporary.directory), ec);  // succeeds once it is empty
    }
  });
  if (auto opened = openTemporaryRecording(s, size, temporary, writer); !opened)
    return failed(std::move(opened.error()));

  nv12Frame frame = makeNV12Frame(source, size);
  prepareFrame(frame, *first);
  first = RgbaImage();

  const nanoseconds interval(1'000'000'000 / s.fps);
  auto pacer = s.pacer();
  pacer->start(interval, s.limit);
  if (s.progress) s.progress(nanoseconds(0));
  auto ended = recordFrames(s, *pacer, *writer, frame, source);
  if (!ended) return failed(std::move(ended.error()));
  auto total = finishVideo(s, *pacer, writer, frame, interval, ended->previous);
  if (!total) return failed(std::move(total.error()));
  return placeRecording(s, temporary, *total, std::move(ended->reason));
}

}  // namespace scrollcap
