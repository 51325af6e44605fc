// A 60-frame long screenshot of a 1920 × 1080 window, frames handed over as the scroll loop
// delivers them (one every 350 ms), stitched while scrolling: how long the user waits from
// the last frame to the finished PNG, and the most memory the run holds at once. The same
// run put together all at the end, as before, is the baseline. A plain program (no
// benchmark library), so that it also runs as a Windows program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <fstream>
#endif

#include "core/image/png.h"
#include "core/longshot/capture_loop.h"
#include "core/longshot/growing_stitch.h"
#include "core/longshot/stitch.h"
#include "scroll_fixture.h"
#include "text_page.h"

namespace {

using namespace scrollcap;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 60, kStep = 400;
constexpr int kHeader = 64, kFooter = 28;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Resident memory now and at its peak, in bytes; the peak can be restarted on Linux only.
struct memoryReading {
  double now = 0, peak = 0;
};

#ifdef _WIN32
memoryReading readMemory() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return {};
  return {double(c.WorkingSetSize), double(c.PeakWorkingSetSize)};
}
void restartPeak() {}
#else
memoryReading readMemory() {
  std::ifstream status("/proc/self/status");
  memoryReading r;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) r.now = std::stod(line.substr(6)) * 1024;
    if (line.starts_with("VmHWM:")) r.peak = std::stod(line.substr(6)) * 1024;
  }
  return r;
}
void restartPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
#endif

struct window {
  RgbaImage header, page, footer;
  // What a grab of the window shows at scroll step k: a fresh image, as the screen grab gives.
  RgbaImage frame(int k) const {
    RgbaImage f(kWidth, kHeight);
    const std::size_t rowBytes = std::size_t(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y) {
      const std::uint8_t* from = y < kHeader              ? header.row(y)
                                 : y >= kHeight - kFooter ? footer.row(y - (kHeight - kFooter))
                                                          : page.row(k * kStep + y - kHeader);
      std::memcpy(f.row(y), from, rowBytes);
    }
    return f;
  }
};

// A browser-like window: a toolbar, the page of text drawn as Windows draws it, a status bar.
window makeWindow() {
  window w{RgbaImage(kWidth, kHeader), bench::textPage(kHeight + kStep * kFrames), RgbaImage(kWidth, kFooter)};
  testing::drawText(w.header, 0, kHeader, 1);
  testing::fillRows(w.header, kHeader - 2, kHeader, 120);
  testing::drawText(w.footer, 0, kFooter, 2);
  return w;
}

struct runFigures {
  double finishMs = 0, peakBytes = 0, pngBytes = 0;
  RgbaImage picture;
  std::vector<std::uint8_t> png;
};

// Frames one every 350 ms into the stitch that works while scrolling.
runFigures whileScrolling(const window& w) {
  runFigures r;
  restartPeak();
  const double before = readMemory().now;
  Clock::time_point last;
  {
    backgroundStitch stitch(mostScrollcapFrames);
    for (int k = 0; k < kFrames; ++k) {
      const auto handed = Clock::now();
      stitch.add(w.frame(k));
      last = Clock::now();
      if (k + 1 < kFrames) std::this_thread::sleep_until(handed + stepWait);
    }
    auto done = stitch.finish();
    r.finishMs = msSince(last);
    r.peakBytes = readMemory().peak - before;
    if (!done || !done->png) return r;
    r.picture = done->image;
    r.png = done->png->joined();
  }
  r.pngBytes = double(r.png.size());
  return r;
}

// All frames kept, then stitched and encoded at the end.
runFigures allAtEnd(const window& w) {
  runFigures r;
  restartPeak();
  const double before = readMemory().now;
  std::vector<RgbaImage> frames;
  Clock::time_point last;
  for (int k = 0; k < kFrames; ++k) {
    frames.push_back(w.frame(k));
    last = Clock::now();
  }
  auto picture = stitchFrames(frames);
  if (!picture) return r;
  auto png = encodePngBytes(*picture);
  r.finishMs = msSince(last);
  r.peakBytes = readMemory().peak - before;
  if (!png) return r;
  r.picture = *picture;
  r.png = std::move(*png);
  r.pngBytes = double(r.png.size());
  return r;
}

bool samePicture(const RgbaImage& a, const RgbaImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4) != 0) return false;
  return true;
}

}  // namespace

int main() {
  const window w = makeWindow();
  const runFigures ours = whileScrolling(w);
  const runFigures before = allAtEnd(w);
  if (ours.picture.empty() || before.picture.empty()) {
    std::fprintf(stderr, "long_capture_bench: a run failed\n");
    return 1;
  }
  auto decoded = decodePng(ours.png);
  if (!samePicture(ours.picture, before.picture) || !decoded || !samePicture(*decoded, before.picture)) {
    std::fprintf(stderr, "long_capture_bench: stitching while scrolling gave another picture\n");
    return 1;
  }
  const double mb = 1024.0 * 1024.0;
  const double raw = double(ours.picture.width()) * ours.picture.height() * 4, frame = double(kWidth) * kHeight * 4;
  std::printf("long capture: %d frames of %dx%d, picture %dx%d (%.0f MB raw), PNG %.1f%% of raw\n", kFrames, kWidth,
              kHeight, ours.picture.width(), ours.picture.height(), raw / mb, 100.0 * ours.pngBytes / raw);
  std::printf("long capture: last frame to PNG: while scrolling %.0f ms, all at the end %.0f ms (%.1fx)\n",
              ours.finishMs, before.finishMs, before.finishMs / std::max(1.0, ours.finishMs));
  std::printf(
      "long capture: peak memory: while scrolling %.0f MB, all at the end %.0f MB; picture + 4 frames %.0f MB\n",
      ours.peakBytes / mb, before.peakBytes / mb, (raw + 4 * frame) / mb);
  std::printf("figure: scrollcap_finish_ms %.0f\n", ours.finishMs);
  std::printf("figure: scrollcap_finish_all_at_end_ms %.0f\n", before.finishMs);
  std::printf("figure: scrollcap_peak_mb %.0f\n", ours.peakBytes / mb);
  std::printf("figure: scrollcap_peak_over_picture_frames %.1f\n", (ours.peakBytes - raw) / frame);
  return 0;
}
