#pragma once
// Runs of frames a long screenshot is made of, each showing one thing the stitcher must get
// right: fixed bars, uneven and tiny steps, the end reached twice, blank and ambiguous
// overlaps, bars that change or become sticky, bodies too short for their edges, and frames
// that are no page at all. Shared by the tests that stitch them in different ways and by the
// recorded pictures they must keep giving.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scroll_fixture.h"

namespace scrollcap::testing {

struct stitchCase {
  std::string label;
  std::vector<RgbaImage> frames;
};

inline RgbaImage textRows(int width, int height, std::uint32_t seed) {
  RgbaImage image(width, height);
  drawText(image, 0, height, seed);
  return image;
}

// Frames whose every byte comes from one generator: nothing in them lines up.
inline std::vector<RgbaImage> arbitraryFrames(int width, int height, int count, std::uint32_t seed, int kind) {
  std::vector<RgbaImage> frames;
  std::uint32_t state = seed;
  for (int f = 0; f < count; ++f) {
    RgbaImage frame(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * 4; ++x) {
        state = state * 1664525u + 1013904223u;
        frame.row(y)[x] = kind == 0 ? static_cast<std::uint8_t>(state >> 24) : kind == 1 ? 255 : 0;
      }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Gray noise, opaque: every pixel one random level.
inline std::vector<RgbaImage> grayNoiseFrames(int width, int height, int count, std::uint32_t seed) {
  std::vector<RgbaImage> frames;
  std::uint32_t state = seed;
  for (int f = 0; f < count; ++f) {
    RgbaImage frame(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        state = state * 1664525u + 1013904223u;
        std::memset(frame.at(x, y), static_cast<int>(state >> 24), 3);
        frame.at(x, y)[3] = 255;
      }
    frames.push_back(std::move(frame));
  }
  return frames;
}

inline std::vector<stitchCase> stitchCases() {
  constexpr int width = 400;  // under 420: the overlap search works at full resolution
  const RgbaImage toolbar = [] {
    RgbaImage t = textRows(width, 60, 900);
    fillRows(t, 58, 60, 90);
    return t;
  }();
  const RgbaImage status = textRows(width, 30, 901), otherStatus = textRows(width, 30, 902),
                  otherToolbar = textRows(width, 60, 903);
  const RgbaImage page = textRows(width, 3000, 3), mixed = richPage(width, 3500, 17);
  const RgbaImage blank = flatPicture(width, 1, 255), border = flatPicture(width, 2, 50);
  const RgbaImage smallBar = textRows(width, 30, 43), smallFooter = textRows(width, 24, 44);

  auto framesWith = [](std::vector<RgbaImage> frames, std::size_t from, const RgbaImage& top, const RgbaImage& bottom) {
    for (std::size_t k = from; k < frames.size(); ++k) {
      RgbaImage& f = frames[k];
      for (int y = 0; y < top.height(); ++y) std::memcpy(f.row(y), top.row(y), std::size_t(width) * 4);
      for (int y = 0; y < bottom.height(); ++y)
        std::memcpy(f.row(f.height() - bottom.height() + y), bottom.row(y), std::size_t(width) * 4);
    }
    return frames;
  };
  // A bar that sticks to the top of the body once the page has scrolled past it.
  auto withStickyBar = [&](std::vector<RgbaImage> frames, std::size_t from) {
    const RgbaImage bar = textRows(width, 40, 904);
    for (std::size_t k = from; k < frames.size(); ++k)
      for (int y = 0; y < bar.height(); ++y)
        std::memcpy(frames[k].row(toolbar.height() + y), bar.row(y), std::size_t(width) * 4);
    return frames;
  };
  // A footer with a changed last row in the last frame, which the footer test tolerates.
  auto withCaret = [&](std::vector<RgbaImage> frames) {
    fillRows(frames.back(), frames.back().height() - 1, frames.back().height(), 250);
    return frames;
  };

  // clang-format off
  std::vector<stitchCase> cases;
  cases.push_back({"steady scroll", windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200})});
  cases.push_back({"uneven and tiny steps", windowFrames(toolbar, page, status, 510, {0, 121, 400, 455, 890, 1200})});
  cases.push_back({"the end reached twice: a body is skipped", windowFrames(toolbar, page, status, 510, {0, 350, 700, 700, 1050})});
  cases.push_back({"blank overlaps settled by the run's distance", windowFrames(smallBar, mixed, smallFooter, 500, {0, 450, 900, 1350, 1800})});
  cases.push_back({"a blank overlap first, its distance named later", windowFrames(toolbar, mixed, status, 500, {1350, 1800, 2250, 2700})});
  cases.push_back({"the status bar changes at the last frame", framesWith(windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200}), 4, toolbar, otherStatus)});
  cases.push_back({"the toolbar changes half way", framesWith(windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200}), 2, otherToolbar, status)});
  cases.push_back({"a bar sticks to the top from the third frame", withStickyBar(windowFrames(toolbar, page, status, 510, {0, 300, 600, 900, 1200}), 2)});
  cases.push_back({"body too short for the edges", windowFrames(textRows(width, 22, 70), page, textRows(width, 22, 71), 36, {0, 20, 40})});
  cases.push_back({"no fixed edges", windowFrames(blank, page, blank, 598, {0, 250, 500, 750})});
  cases.push_back({"noise", grayNoiseFrames(200, 150, 5, 7)});
  cases.push_back({"a thin dark line, 3-pixel steps, then large ones", windowFrames(border, mixed, smallFooter, 500, {0, 3, 6, 300, 700, 1150})});
  cases.push_back({"a thin dark line through the photo block and the table", windowFrames(border, mixed, smallFooter, 500, {0, 210, 420, 630, 840, 1050, 1260})});
  cases.push_back({"the last frame's footer has a caret", withCaret(windowFrames(textRows(width, 50, 60), textRows(width, 1400, 9), textRows(width, 30, 61), 520, {0, 300, 300, 600}))});
  cases.push_back({"white frames", arbitraryFrames(300, 120, 4, 12345, 1)});
  cases.push_back({"black frames", arbitraryFrames(300, 120, 4, 12345, 2)});
  cases.push_back({"one pixel wide", arbitraryFrames(1, 130, 3, 12345, 0)});
  cases.push_back({"sixty narrow frames of noise", arbitraryFrames(64, 120, 60, 12345, 0)});
  // clang-format on
  return cases;
}

}  // namespace scrollcap::testing
