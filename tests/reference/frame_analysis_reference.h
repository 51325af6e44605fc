#pragma once
// The first, plain implementation of the frame analysis and of the resampler, kept as the
// yardstick the optimised code in frame_analysis.cpp and resample.cpp must match to the bit.
// Only tests and the benchmark use it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/longshot/frame_analysis.h"

namespace scrollcap::reference {

void resampleTent(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride, int channels);
GrayImage resizeGray(const GrayImage& source, int width, int height);
GrayImage grayArea(const RgbaImage& source, Rect rect);
void fillEdges(const std::uint8_t* gray, std::uint8_t* edges, int width, int height, std::ptrdiff_t stride);
std::vector<std::uint8_t> edgeImage(const GrayImage& gray);
comparisonView makeComparisonView(const GrayImage& gray, int width, int height);
comparisonView dedupeView(const RgbaImage& frame);
GrayImage wideGray(const RgbaImage& frame);
viewDistance comparisonDistance(const comparisonView& first, const comparisonView& second);
bool repeatedCapture(std::span<const comparisonView> history, const comparisonView& view);
int tinyShiftLimit(int height);
void scaleGrayRows(const std::array<std::span<const std::uint8_t>, 4>& sources, std::span<comparisonView, 4> dest,
                   int width, int height, int destHeight);
double edgeActivity(const GrayImage& gray);
tinyScrollMatch tinyScrollSearch(const RgbaImage& previous, const RgbaImage& current);
bool tinyUninformativeScroll(const RgbaImage& previous, const RgbaImage& current);

}  // namespace scrollcap::reference
