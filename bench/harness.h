#pragma once
// What the benchmark programs share: wall-clock timing, medians, buffers on cache lines and
// the lines scripts/bench gathers. Plain C++, so the same programs build for Windows, where
// there is no Google Benchmark and the baselines (libpng, libyuv) are not at hand.
//
// Lines for scripts/bench:
//   figure: NAME VALUE            a figure to compare from run to run
//   baseline: NAME MS             a baseline's median time, printed by the native run
//   against: FIGURE BASELINE MS WHAT...
//                                 our median time for the work BASELINE timed and what ran,
//                                 printed by a build without the baseline; scripts/bench
//                                 prints FIGURE as BASELINE's time over MS, both from the
//                                 same `make bench`
//
// Started with `--interleaved`, a program that has baselines or `against:` lines times only
// those, briefly, and prints only them: scripts/bench then runs the native program and the
// Windows one in turn, several rounds, and sets each Windows time against the baseline
// timed just before or after it, so that both see about the same load.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

template <class F>
double timeMs(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct FreeAligned {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
};
using AlignedBytes = std::unique_ptr<std::uint8_t[], FreeAligned>;

// Bytes on a cache-line boundary, as the program allocates its frame buffers.
inline AlignedBytes alignedBytes(std::size_t size) {
  return AlignedBytes(static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{64})));
}

// Keeps a result that the compiler could otherwise drop as unused, with the work behind it.
template <class T>
void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

// Whether the program was started for one round of the interleaved series.
inline bool interleaved(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--interleaved") return true;
  return false;
}

inline void figure(const char* name, double value, int decimals = 2) {
  std::printf("figure: %s %.*f\n", name, decimals, value);
}

inline void baseline(const char* name, double ms) { std::printf("baseline: %s %.3f\n", name, ms); }

// `what` says what ran (the kernel, the threads); scripts/bench repeats it beside the figure.
inline void against(const char* figureName, const char* baselineName, double ms, const std::string& what) {
  std::printf("against: %s %s %.3f %s\n", figureName, baselineName, ms, what.c_str());
}

}  // namespace bench
