#include "core/video/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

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

}  // namespace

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

  // A new name, never one that exists: a user's file is never replaced.
  auto time = s.now();
  std::string target;
  for (;;) {
    target = utf8Path(fsPath(s.directory) / fsPath("recording-" + fileStamp(time) + ".mp4"));
    std::error_code ec;
    if (fs::symlink_status(fsPath(target), ec).type() == fs::file_type::not_found || ec) break;
    time += nanoseconds(1);
  }
  std::error_code ec;
  fs::rename(fsPath(files.file), fsPath(target), ec);
  if (ec) return failed(Error("rename " + files.file + " " + target + ": " + ec.message()));
  files.file.clear();  // moved into place: nothing to remove but the directory
  return {target, total, std::move(reason)};
}

}  // namespace scrollcap
