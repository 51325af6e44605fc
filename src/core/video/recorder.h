#pragma once
// The recording loop: frames grabbed at the frame rate, converted to NV12 and handed to a
// video writer with their real capture times, inside a temporary directory that is
// renamed into place only when the video is complete.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/error.h"
#include "core/image/image.h"
#include "core/stop_signal.h"

namespace scrollcap {

struct videoResult {
  std::string path;  // the saved MP4; empty when nothing was saved
  std::chrono::nanoseconds duration{};
  std::optional<Error> err;  // with a path: why it ended early; without: why it failed
  // The video is complete but could not be moved into place: `path` is where it stayed,
  // and `err` says why it was not moved.
  bool leftInPlace = false;
};

// The MP4 writer as the loop uses it.
class videoWriter {
 public:
  virtual ~videoWriter() = default;
  // One NV12 frame shown from `timestamp` for `duration`.
  virtual Status write(std::span<const std::uint8_t> nv12, std::chrono::nanoseconds timestamp,
                       std::chrono::nanoseconds duration) = 0;
  virtual Status finalize() = 0;
  // Releases everything; harmless twice.
  virtual void close() = 0;
};
using openVideoWriterFunction =
    std::function<Result<std::unique_ptr<videoWriter>>(const std::string& path, int width, int height, int fps)>;

// Real time for the loop: a ticker that keeps at most one pending tick (a slow receiver
// loses ticks, it never queues them) and a one-shot limit, both from `start`.
class recordingPacer {
 public:
  virtual ~recordingPacer() = default;
  virtual void start(std::chrono::nanoseconds interval, std::chrono::nanoseconds limit) = 0;
  // Time since `start`.
  virtual std::chrono::nanoseconds elapsed() = 0;
  // Waits for the next tick (true), or the limit or the cancellation of `ctx` (false).
  virtual bool nextTick(const StopSignal& ctx) = 0;
};
std::unique_ptr<recordingPacer> realTimePacer();

using recordingFrame = std::function<Result<RgbaImage>()>;

// 0, or the errno of a failed move; never replaces an existing file.
int moveWithoutReplacing(const std::string& from, const std::string& to);

struct recordingSetup {
  const StopSignal* ctx = nullptr;
  std::string directory;
  recordingFrame grab;
  std::int64_t fps = 15;
  std::chrono::nanoseconds limit = std::chrono::seconds(300);
  std::function<void(std::chrono::nanoseconds)> progress;  // 0, then about once a second
  std::function<void()> saving;                            // may be empty
  openVideoWriterFunction openWriter;
  std::function<std::unique_ptr<recordingPacer>()> pacer = realTimePacer;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  // Moves the finished video to its name without replacing anything: 0, or an errno
  // (EEXIST when the name was taken meanwhile).
  std::function<int(const std::string& from, const std::string& to)> moveFile = moveWithoutReplacing;
  // Between attempts at a move that failed for another reason than a taken name (a
  // virus scanner may hold a freshly closed file for a moment).
  std::chrono::milliseconds moveRetryPause{250};
};

inline constexpr int smallestVideoSide = 32;
// "录制范围太小，至少需要 32×32 像素".
std::string recordingTooSmallText();
inline constexpr char temporaryRecordingPrefix[] = ".tavrin-recording-";

videoResult recordVideo(const recordingSetup& setup);

// Whether `path` is a complete MP4 file: its top-level boxes run to the end of the file
// and include the movie header ('moov'), which the writer adds only when it finalizes.
bool completeMp4(const std::string& path);
// Removes what a recording killed with the program left in `directory`: each temporary
// recording directory with its unfinished video. A complete video is never removed (one
// that could not be moved into place stays where the user was told it is).
void removeAbandonedRecordings(const std::string& directory);

}  // namespace scrollcap
