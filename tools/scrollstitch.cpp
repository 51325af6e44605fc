// scrollstitch -o out.png [--report] [--horizontal] frame1.png frame2.png ...
// Stitches frame PNGs, top of the content first (left first with --horizontal), with the
// same engine as the program.
#include <cstdio>
#include <string>
#include <vector>

#include "core/fs/atomic_write.h"
#include "core/fs/path.h"
#include "core/fs/read_file.h"
#include "core/image/png.h"
#include "core/longshot/stitch.h"

namespace {

using namespace scrollcap;

// Turns the command line into one stitched PNG. Arguments are parsed first, then every frame is
// read, decoded and held in memory before the engine runs once over them all. The engine returns
// the image and fills a record of its decisions, from which the optional report is printed. The
// first failure ends the run with a message on stderr, and the output is written last. Each frame
// file is read with a limit of 512 MiB.
constexpr std::size_t largestFrameFile = 512u << 20;

// How sure a seam is, in the words of the report.
const char* seamText(seamKind how) {
  switch (how) {
    case seamKind::exact: return "exact";
    case seamKind::runDistance: return "exact at several overlaps, chosen by the run's scroll distance";
    case seamKind::nearest: return "nearest full-resolution match";
    case seamKind::estimate: return "reduced estimate only";
    case seamKind::notMoved: return "did not move";
    // Leaves the switch for the fallback text below, which also covers a value outside the
    // enumeration.
    case seamKind::none: break;
  }
  return "no trusted overlap, whole frame appended";
}

int usage() {
  std::fprintf(stderr, "usage: scrollstitch -o OUT.png [--report] [--horizontal] FRAME.png...\n");
  return 2;
}

// Takes the arguments without the program name and returns the exit status: 0 on success, 2 for a
// bad command line, 1 when reading, decoding, stitching or writing fails.
int run(const std::vector<std::string>& args) {
  std::string output;
  bool report = false, horizontal = false;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A trailing -o has no value, so it falls through to the dash test and gets the usage text. If
    // -o is repeated, the last one wins.
    if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i] == "--report") {
      report = true;
    } else if (args[i] == "--horizontal") {
      horizontal = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usage();
    } else {
      inputs.push_back(args[i]);
    }
  }
  if (output.empty()) return usage();
  if (inputs.empty()) {
    std::fprintf(stderr, "scrollstitch: no frames given\n");
    return 2;
  }

  std::vector<RgbaImage> frames;
  for (const std::string& path : inputs) {
    auto bytes = readFile(path, largestFrameFile);
    if (!bytes) {
      std::fprintf(stderr, "scrollstitch: %s: %s\n", path.c_str(), bytes.error().text().c_str());
      return 1;
    }
    // The result has two layers: an error was handled above, while success with an empty value
    // means the file does not exist.
    if (!*bytes) {
      std::fprintf(stderr, "scrollstitch: %s: no such file\n", path.c_str());
      return 1;
    }
    const auto& data = **bytes;
    auto frame = decodePng({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    if (!frame) {
      std::fprintf(stderr, "scrollstitch: %s: %s\n", path.c_str(), frame.error().text().c_str());
      return 1;
    }
    // The first frame sets the size for the rest, so a mismatch is reported by file name before
    // any stitching.
    if (!frames.empty() && (frame->width() != frames[0].width() || frame->height() != frames[0].height())) {
      std::fprintf(stderr, "scrollstitch: %s is %d x %d, the first frame %d x %d: all frames must be one size\n",
                   path.c_str(), frame->width(), frame->height(), frames[0].width(), frames[0].height());
      return 1;
    }
    frames.push_back(std::move(*frame));
  }

  stitchReport decisions;
  auto stitched = horizontal ? stitchFramesSideways(frames, &decisions) : stitchFrames(frames, &decisions);
  if (!stitched) {
    std::fprintf(stderr, "scrollstitch: %s\n", stitched.error().text().c_str());
    return 1;
  }
  // The report goes to stdout before the output is written, so it can appear even when the write
  // then fails.
  if (report) {
    const char* lines = horizontal ? "columns" : "rows";
    if (horizontal) {
      std::printf("fixed left %d columns, fixed right %d columns\n", decisions.top, decisions.bottom);
    } else {
      std::printf("header %d rows, footer %d rows\n", decisions.top, decisions.bottom);
    }
    for (std::size_t k = 0; k < decisions.steps.size(); ++k) {
      // Step k describes a frame against the one before it, and people count from 1, so step 0 is
      // printed as frame 2.
      const auto& s = decisions.steps[k];
      if (s.skipped) {
        std::printf("frame %zu: did not move, skipped\n", k + 2);
        continue;
      }
      std::printf("frame %zu: overlap %d %s with the previous frame, %s", k + 2, s.overlap, lines, seamText(s.how));
      if (s.how == seamKind::nearest) std::printf(", difference %.3f", s.difference);
      std::printf("\n");
    }
    std::printf("result %d x %d\n", stitched->width(), stitched->height());
  }
  // Through a temporary file and a rename: a failure never leaves a partial output.
  if (auto written = atomicWrite(output, [&](OutputStream& out) { return encodePng(*stitched, out); }); !written) {
    std::fprintf(stderr, "scrollstitch: %s: %s\n", output.c_str(), written.error().text().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that file names outside the ANSI code page survive.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8Path(std::filesystem::path(argv[i])));
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
