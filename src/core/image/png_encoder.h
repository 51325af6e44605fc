#pragma once
// Inside the PNG encoder: the row filter kernels and the knobs tests and the benchmark
// turn. The rest of the program uses png.h.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/error.h"
#include "core/image/image.h"
#include "core/output_stream.h"

namespace scrollcap::png_internal {

// Ways to run the row filter; every one gives the same bytes.
enum class FilterKernel {
  automatic,  // the fastest this CPU runs, chosen once
  plain,      // portable C++, the reference
  sse2,       // x86-64 baseline
  avx2,       // chosen at run time on CPUs that have it
};

const char* kernelName(FilterKernel kernel);
// The kernels this build can run on this CPU, plain first; never contains `automatic`.
std::span<const FilterKernel> availableKernels();
// What `automatic` resolves to.
FilterKernel bestKernel();

// Filters one row of `rowBytes` bytes (4 a pixel) the way libpng's default heuristic does:
// each of the five PNG filters is scored by the sum of its bytes read as signed magnitudes
// and the lowest wins, earlier filters on ties. Writes the filter type and then `rowBytes`
// filtered bytes to `out`. `prev` is the previous row, or zeros for the first row.
void filterRow(FilterKernel kernel, const std::uint8_t* prev, const std::uint8_t* cur, std::size_t rowBytes,
               std::uint8_t* out);

struct EncodeOptions {
  FilterKernel kernel = FilterKernel::automatic;
  // Raw (filtered) bytes a piece of the image aims at; pieces deflate in parallel. 0: default.
  std::size_t pieceBytes = 0;
  // Most threads to use; 0: as many as the CPU has, capped.
  unsigned threads = 0;
};

Status encodePng(const RgbaImage& image, OutputStream& out, const EncodeOptions& options);

}  // namespace scrollcap::png_internal
