// The stitch tool end to end: frame PNGs in, one PNG out, and clean failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fs/read_file.h"
#include "core/image/png.h"
#include "core/image/transpose.h"
#include "png_fixture.h"
#include "scroll_fixture.h"
#include "temp_dir.h"

namespace scrollcap {
namespace {

using namespace scrollcap::testing;

struct ToolRun {
  int status;
  std::string out;
};

class Scrollstitch : public TempDirTest {
 protected:
  ToolRun run(const std::vector<std::string>& args) {
    std::string command = SCROLLSTITCH;
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>&1";
    ToolRun r{-1, {}};
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) r.out += buffer;
      const int status = pclose(pipe);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
  }
  std::string writeFrame(const RgbaImage& frame, int index) {
    const std::string file = path("frame-" + std::to_string(index) + ".png");
    auto bytes = encodePngBytes(frame);
    put(file, std::string(bytes->begin(), bytes->end()));
    return file;
  }
  RgbaImage readPng(const std::string& file) {
    const std::string bytes = read(file);
    auto image = decodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return image ? *image : RgbaImage{};
  }
};

TEST_F(Scrollstitch, StitchesFramesToTheGroundTruthAndReports) {
  RgbaImage header(360, 48), footer(360, 26), page(360, 1600);
  drawText(header, 0, 48, 21);
  drawText(footer, 0, 26, 22);
  drawText(page, 0, 1600, 23);
  const std::vector<int> offsets{0, 260, 520, 700};
  const RgbaImage truth = stack({header, rows(page, 0, 700 + 480), footer});
  // Top to bottom, and the same window on its side with --horizontal: left to right, a
  // fixed column at the left and one at the right.
  for (const bool sideways : {false, true}) {
    SCOPED_TRACE(sideways ? "--horizontal" : "upright");
    std::vector<std::string> args{"-o", path(sideways ? "out/wide.png" : "out/long.png"), "--report"};
    if (sideways) args.push_back("--horizontal");
    int index = sideways ? 100 : 0;
    for (const RgbaImage& f : windowFrames(header, page, footer, 480, offsets))
      args.push_back(writeFrame(sideways ? transposed(f) : f, index++));
    const ToolRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    // The first 5 viewport rows are blank at every one of these offsets, so they stay the
    // same in all frames and count as header; the bodies, and so their overlaps, are 5
    // rows shorter. The picture is the same either way.
    const std::string unit = sideways ? " columns" : " rows";
    EXPECT_NE(r.out.find(sideways ? "fixed left 53 columns, fixed right 26 columns" : "header 53 rows, footer 26 rows"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("frame 2: overlap 215" + unit), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 3: overlap 215" + unit), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 4: overlap 295" + unit), std::string::npos) << r.out;
    EXPECT_TRUE(samePixels(readPng(args[1]), sideways ? transposed(truth) : truth));
  }
}

TEST_F(Scrollstitch, BadInputFailsWithoutWritingAnything) {
  RgbaImage small(100, 130), other(100, 140);
  drawText(small, 0, 130, 1);
  drawText(other, 0, 140, 2);
  const std::string a = writeFrame(small, 0), b = writeFrame(other, 1);
  const std::string notPng = path("notes.png");
  put(notPng, "just text");
  // A frame whose last IDAT byte was changed: the chunk's CRC no longer matches.
  const std::string damaged = path("damaged.png");
  std::string bytes = read(a);
  bytes[bytes.size() - 12 - 5] ^= 1;
  put(damaged, bytes);
  // A few hundred bytes that declare 20000 x 20000 pixels, 1.6 GB of RGBA.
  const std::string huge = path("huge.png");
  const Bytes hugeFile = pngFile({pngChunk("IHDR", pngHeader(20000, 20000, 8, 6)),
                                  pngChunk("IDAT", zlibStream(Bytes(20000 * 4 + 1, 0))), pngChunk("IEND", {})});
  put(huge, std::string(hugeFile.begin(), hugeFile.end()));
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    std::string says;
  };
  // clang-format off
  const Case cases[] = {
      {"missing file", {a, path("nowhere.png")}, "no such file"},
      {"not a PNG", {a, notPng}, "scrollstitch: " + notPng + ": 不是 PNG 图片\n"},
      {"damaged PNG", {damaged, b}, "scrollstitch: " + damaged + ": PNG 文件已损坏：IDAT 块的 CRC 校验和不符\n"},
      {"too large to decode", {huge},
       "scrollstitch: " + huge + ": 图片太大（20000×20000），最多解码 268435456 个像素（1 GiB RGBA）\n"},
      {"different sizes", {a, b}, "one size"},
      {"no frames", {}, "no frames"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args{"-o", path("result.png")};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const ToolRun r = run(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(fsPath(path("result.png"))));
    EXPECT_EQ(leftovers(), 0);
  }
  // An existing output stays as it was when the run fails.
  put(path("result.png"), "previous");
  EXPECT_NE(run({"-o", path("result.png"), a, notPng}).status, 0);
  EXPECT_EQ(read(path("result.png")), "previous");
}

}  // namespace
}  // namespace scrollcap
