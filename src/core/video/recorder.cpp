#include "core/video/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "core/fs/atomic_write.h"
#include "core/fs/path.h"
#include "core/fs/sys_file.h"
#include "core/scrollcap/resample.h"
#include "core/settings/save_image.h"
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
Result<std::string> makeTemporaryDirectory(const std::string& directory) {
  std::random_device device;
  std::mt19937_64 random(device() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporaryRecordingPrefix + std::to_string(random() % 1000000000000ULL);
    const std::string path = utf8Path(fsPath(directory) / fsPath(name));
    if (sysfile::makeDirectory(path) == 0) return path;
    if (errno != EEXIST) return fail(fileError("mkdir " + path, errno));
  }
  return fail(fileError("mkdir " + directory, EEXIST));
}

// Everything a recording holds on disk, released in order on every way out: the writer
// closed, the temporary file removed, the temporary directory removed.
struct recordingFiles {
  std::unique_ptr<videoWriter> writer;
  std::string file, directory;
  ~recordingFiles() {
    if (writer) writer->close();
    if (!file.empty()) sysfile::removeFile(file);
    if (!directory.empty()) {
      std::error_code ec;
      fs::remove(fsPath(directory), ec);  // succeeds once it is empty
    }
  }
};

constexpr int moveAttempts = 8;

// Moves the finished video to a new "recording-<stamp>.mp4", never over an existing file.
// A taken name (made meanwhile) moves on to the next stamp; another failure is retried
// after a pause, and when it persists the video stays under its temporary name: a
// finished recording is never deleted.
videoResult placeRecording(const recordingSetup& s, recordingFiles& files, nanoseconds total,
                           std::optional<Error> reason) {
  auto time = s.now();
  int error = 0;
  std::string target;
  for (int attempt = 0, taken = 0; attempt < moveAttempts && taken < 1000;) {
    target = utf8Path(fsPath(s.directory) / fsPath("recording-" + fileStamp(time) + ".mp4"));
    error = s.moveFile(files.file, target);
    if (error == 0) {
      files.file.clear();  // moved into place: nothing to remove but the directory
      return {target, total, std::move(reason)};
    }
    if (error == EEXIST) {
      ++taken;
      time += nanoseconds(1);
      continue;
    }
    if (++attempt < moveAttempts) std::this_thread::sleep_for(s.moveRetryPause);
  }
  Error notMoved = Error::wrap(recordingNotMoved, Error::system("rename " + files.file + " " + target, error));
  videoResult kept{files.file, total, Error::join(std::move(reason), std::move(notMoved)), true};
  files.file.clear();
  files.directory.clear();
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

  if (auto made = makeDirectories(s.directory); !made) return failed(std::move(made.error()));
  recordingFiles files;
  auto temporary = makeTemporaryDirectory(s.directory);
  if (!temporary) return failed(std::move(temporary.error()));
  files.directory = *temporary;
  files.file = utf8Path(fsPath(files.directory) / "recording.mp4");
  auto writer = s.openWriter(files.file, size.x, size.y, static_cast<int>(s.fps));
  if (!writer) return failed(std::move(writer.error()));
  files.writer = std::move(*writer);

  // One NV12 buffer for the whole recording, on a cache-line boundary.
  const std::size_t nv12Bytes = static_cast<std::size_t>(size.x) * size.y * 3 / 2;
  std::unique_ptr<std::uint8_t[]> storage(new std::uint8_t[nv12Bytes + 64]);
  std::uint8_t* aligned = storage.get() + (64 - reinterpret_cast<std::uintptr_t>(storage.get()) % 64) % 64;
  const std::span<std::uint8_t> nv12(aligned, nv12Bytes);
  const bool scaled = size.x < source.x - 1 || size.y < source.y - 1;
  RgbaImage scaledFrame = scaled ? RgbaImage(size.x, size.y) : RgbaImage();
  auto prepare = [&](const RgbaImage& frame) {
    if (scaled) {
      resampleTent(frame.row(frame.bounds().y0) + 0, frame.width(), frame.height(), frame.stride(),
                   scaledFrame.row(0), size.x, size.y, scaledFrame.stride(), 4);
      rgbaToNV12(nv12, scaledFrame, size);
    } else {
      rgbaToNV12(nv12, frame, size);
    }
  };
  prepare(*first);
  first = RgbaImage();

  const nanoseconds interval(1'000'000'000 / s.fps);
  auto pacer = s.pacer();
  pacer->start(interval, s.limit);
  if (s.progress) s.progress(nanoseconds(0));

  nanoseconds previous(0), lastReport(0);
  std::optional<Error> reason;
  while (pacer->nextTick(ctx)) {
    if (ctx.cancelled()) break;
    const nanoseconds t = pacer->elapsed();
    if (t >= s.limit) break;
    auto frame = s.grab();
    if (!frame) {
      reason = std::move(frame.error());
      break;
    }
    if (frame->width() != source.x || frame->height() != source.y) {
      reason = Error("录制窗口的尺寸已变化");
      break;
    }
    if (auto written = files.writer->write(nv12, previous, t - previous); !written)
      return failed(std::move(written.error()));
    prepare(*frame);
    previous = t;
    if (t - lastReport >= std::chrono::seconds(1)) {
      if (s.progress) s.progress(t);
      lastReport = t;
    }
  }

  if (s.saving) s.saving();
  const nanoseconds total = std::max(pacer->elapsed(), interval);
  const nanoseconds last = std::max<nanoseconds>(total - previous, std::chrono::milliseconds(1));
  if (auto written = files.writer->write(nv12, previous, last); !written) return failed(std::move(written.error()));
  if (auto finished = files.writer->finalize(); !finished) return failed(std::move(finished.error()));
  files.writer->close();
  files.writer.reset();

  return placeRecording(s, files, total, std::move(reason));
}

}  // namespace scrollcap
