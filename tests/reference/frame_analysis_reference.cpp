// The straightforward first implementation of the frame analysis and of the resampler,
// kept as the yardstick for the optimised ones: tests require both to agree to the bit, and the
// benchmark times both. Nothing in the program calls it.
#include "reference/frame_analysis_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace scrollcap::reference {

namespace {

// Intermediate rows keep 7 bits below the byte so the second pass rounds only once:
// a value of 255 becomes 32640, and 32640 × `one` still fits a signed 32-bit sum.
constexpr int midBits = 7;

template <class Out>
constexpr std::int32_t outMax() {
  return std::is_same_v<Out, std::uint8_t> ? 255 : (255 << midBits);
}

// Each row of `rows` rows: width source pixels → wx.destLength() pixels.
template <class In, class Out>
void horizontalPass(const In* in, std::ptrdiff_t inStride, int rows, const TentWeights& wx, int channels, Out* out,
                    std::ptrdiff_t outStride, int shift) {
  const std::int32_t half = std::int32_t{1} << (shift - 1);
  const int destWidth = wx.destLength();
  for (int y = 0; y < rows; ++y) {
    const In* src = in + y * inStride;
    Out* dst = out + y * outStride;
    for (int x = 0; x < destWidth; ++x) {
      const In* s = src + static_cast<std::ptrdiff_t>(wx.first(x)) * channels;
      const std::int32_t* k = wx.taps(x);
      const int n = wx.count(x);
      for (int c = 0; c < channels; ++c) {
        std::int32_t acc = 0;
        for (int i = 0; i < n; ++i) acc += k[i] * static_cast<std::int32_t>(s[i * channels + c]);
        dst[x * channels + c] = static_cast<Out>(std::min((acc + half) >> shift, outMax<Out>()));
      }
    }
  }
}

// Row-wise: each destination row is a weighted sum of whole source rows of `elements`
// values, which the compiler vectorises.
template <class In, class Out>
void verticalPass(const In* in, std::ptrdiff_t inStride, int elements, const TentWeights& wy, Out* out,
                  std::ptrdiff_t outStride, int shift) {
  const std::int32_t half = std::int32_t{1} << (shift - 1);
  std::vector<std::int32_t> acc(elements);
  for (int y = 0; y < wy.destLength(); ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    const std::int32_t* k = wy.taps(y);
    const int n = wy.count(y);
    for (int i = 0; i < n; ++i) {
      const In* src = in + (wy.first(y) + i) * inStride;
      const std::int32_t weight = k[i];
      for (int x = 0; x < elements; ++x) acc[x] += weight * static_cast<std::int32_t>(src[x]);
    }
    Out* dst = out + y * outStride;
    for (int x = 0; x < elements; ++x) dst[x] = static_cast<Out>(std::min((acc[x] + half) >> shift, outMax<Out>()));
  }
}

}  // namespace

void resampleTent(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride, int channels) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0 || channels < 1) return;
  const bool sameWidth = sourceWidth == destWidth, sameHeight = sourceHeight == destHeight;
  if (sameWidth && sameHeight) {
    const std::size_t rowBytes = static_cast<std::size_t>(destWidth) * channels;
    for (int y = 0; y < destHeight; ++y) std::memcpy(dest + y * destStride, source + y * sourceStride, rowBytes);
    return;
  }
  const auto wy = TentWeights::get(sourceHeight, destHeight);
  const auto wx = TentWeights::get(sourceWidth, destWidth);
  if (sameHeight) {
    horizontalPass(source, sourceStride, sourceHeight, *wx, channels, dest, destStride, TentWeights::bits);
    return;
  }
  if (sameWidth) {
    verticalPass(source, sourceStride, sourceWidth * channels, *wy, dest, destStride, TentWeights::bits);
    return;
  }
  // Both axes change. The horizontal pass is the scalar one, so run it on whichever side
  // has fewer rows: after the vertical pass when shrinking vertically, before it otherwise.
  if (destHeight <= sourceHeight) {
    const std::ptrdiff_t midStride = static_cast<std::ptrdiff_t>(sourceWidth) * channels;
    std::vector<std::uint16_t> mid(static_cast<std::size_t>(midStride) * destHeight);
    verticalPass(source, sourceStride, sourceWidth * channels, *wy, mid.data(), midStride, TentWeights::bits - midBits);
    horizontalPass(mid.data(), midStride, destHeight, *wx, channels, dest, destStride, TentWeights::bits + midBits);
  } else {
    const std::ptrdiff_t midStride = static_cast<std::ptrdiff_t>(destWidth) * channels;
    std::vector<std::uint16_t> mid(static_cast<std::size_t>(midStride) * sourceHeight);
    horizontalPass(source, sourceStride, sourceHeight, *wx, channels, mid.data(), midStride,
                   TentWeights::bits - midBits);
    verticalPass(mid.data(), midStride, destWidth * channels, *wy, dest, destStride, TentWeights::bits + midBits);
  }
}

GrayImage resizeGray(const GrayImage& source, int width, int height) {
  if (source.width() == width && source.height() == height && source.stride() == width && !source.empty())
    return source;
  if (width <= 0 || height <= 0) return GrayImage{};
  GrayImage dest(width, height);
  if (source.empty()) return dest;
  reference::resampleTent(source.row(source.bounds().y0), source.width(), source.height(), source.stride(), dest.row(0),
                          width, height, dest.stride(), 1);
  return dest;
}

namespace {

// Views stay small so that a comparison touches at most 76 800 bytes a buffer.
constexpr int viewMaxWidth = 320;
constexpr int viewMaxHeight = 240;
// An inset or band narrower than this says too little; use the whole frame instead.
constexpr int smallestInset = 80;

// Thresholds of the repeat test: the newest view is matched more loosely, since the frame
// just before is the one most likely to be grabbed again unchanged.
constexpr int repeatDepth = 4;
constexpr double newestGray = 1.0, newestGrayWithEdges = 2.8, newestEdges = 3.8;
constexpr double olderGray = 0.7, olderGrayWithEdges = 1.8, olderEdges = 2.5;

constexpr int tinyMinHeight = 120;
constexpr int tinySampleWidth = 320;
constexpr int tinySampleHeight = 360;
constexpr double tinyGrayWeight = 0.78, tinyEdgeWeight = 0.22;
constexpr double tinyMaxScore = 3.2;

constexpr int blankLevel = 246;
constexpr double blankInk = 1.2;

// Sums of absolute differences over the first `n` bytes of each buffer, divided once.
viewDistance distanceOver(const std::uint8_t* grayA, const std::uint8_t* grayB, const std::uint8_t* edgesA,
                          const std::uint8_t* edgesB, std::size_t n, std::size_t divisor) {
  if (divisor == 0) return {};
  std::uint64_t gray = 0, edges = 0;
  for (std::size_t i = 0; i < n; ++i) {
    gray += static_cast<std::uint64_t>(absInt(int{grayA[i]} - int{grayB[i]}));
    edges += static_cast<std::uint64_t>(absInt(int{edgesA[i]} - int{edgesB[i]}));
  }
  return {static_cast<double>(gray) / static_cast<double>(divisor),
          static_cast<double>(edges) / static_cast<double>(divisor)};
}

// The first byte of an image's pixels (its top-left pixel); null for an empty image.
const std::uint8_t* pixels(const GrayImage& image) { return image.empty() ? nullptr : image.row(image.bounds().y0); }

}  // namespace

GrayImage grayArea(const RgbaImage& source, Rect rect) {
  // Clipping keeps a careless caller from reading outside the frame.
  const Rect area = rect.intersect(source.bounds());
  GrayImage gray(area);
  for (int y = area.y0; y < area.y1; ++y) {
    const std::uint8_t* src = source.at(area.x0, y);
    std::uint8_t* dst = gray.row(y);
    for (int x = 0; x < area.width(); ++x, src += 4) {
      const std::uint32_t r = src[0], g = src[1], b = src[2];
      dst[x] = static_cast<std::uint8_t>((19595u * r + 38470u * g + 7471u * b + 32768u) >> 16);
    }
  }
  return gray;
}

void fillEdges(const std::uint8_t* gray, std::uint8_t* edges, int width, int height, std::ptrdiff_t stride) {
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* row = gray + r * stride;
    std::uint8_t* out = edges + static_cast<std::ptrdiff_t>(r) * width;
    if (r == 0 || r == height - 1) {
      std::memcpy(out, row, static_cast<std::size_t>(width));
      continue;
    }
    const std::uint8_t* above = row - stride;
    const std::uint8_t* below = row + stride;
    out[0] = row[0];
    for (int c = 1; c < width - 1; ++c) {
      const int neighbours =
          above[c - 1] + above[c] + above[c + 1] + row[c - 1] + row[c + 1] + below[c - 1] + below[c] + below[c + 1];
      out[c] = static_cast<std::uint8_t>(std::clamp(8 * row[c] - neighbours, 0, 255));
    }
    if (width > 1) out[width - 1] = row[width - 1];
  }
}

std::vector<std::uint8_t> edgeImage(const GrayImage& gray) {
  std::vector<std::uint8_t> edges(static_cast<std::size_t>(gray.width()) * std::max(gray.height(), 0));
  if (!edges.empty()) reference::fillEdges(pixels(gray), edges.data(), gray.width(), gray.height(), gray.stride());
  return edges;
}

comparisonView makeComparisonView(const GrayImage& gray, int width, int height) {
  const GrayImage sample = reference::resizeGray(gray, width, height);
  comparisonView view;
  if (sample.empty()) return view;
  // resizeGray returns tight rows (stride == width), so the pixels are one block.
  const std::size_t size = static_cast<std::size_t>(sample.width()) * sample.height();
  view.gray.assign(pixels(sample), pixels(sample) + size);
  view.edges = reference::edgeImage(sample);
  return view;
}

comparisonView dedupeView(const RgbaImage& frame) {
  const int x = frame.bounds().x0, y = frame.bounds().y0;
  const int w = frame.width(), h = frame.height();
  // Away from borders and the scroll bar on the right, which change while nothing scrolls.
  Rect inset{x + w * 3 / 100, y + h * 4 / 100, x + w * 94 / 100, y + h * 96 / 100};
  if (inset.width() < smallestInset || inset.height() < smallestInset) inset = frame.bounds();
  // The size comes from the whole frame, so every frame of a run gives views of one size.
  return reference::makeComparisonView(reference::grayArea(frame, inset), std::min(w, viewMaxWidth),
                                       std::min(h, viewMaxHeight));
}

GrayImage wideGray(const RgbaImage& frame) {
  const Rect b = frame.bounds();
  int left = b.x0 + frame.width() * 4 / 100, right = b.x0 + frame.width() * 96 / 100;
  if (right - left < smallestInset) left = b.x0, right = b.x1;
  return reference::grayArea(frame, Rect{left, b.y0, right, b.y1});
}

viewDistance comparisonDistance(const comparisonView& first, const comparisonView& second) {
  // Views of frames of one size have equal lengths; the minimum only guards a misuse.
  const std::size_t n = std::min({first.gray.size(), second.gray.size(), first.edges.size(), second.edges.size()});
  return distanceOver(first.gray.data(), second.gray.data(), first.edges.data(), second.edges.data(), n,
                      first.gray.size());
}

bool repeatedCapture(std::span<const comparisonView> history, const comparisonView& view) {
  const std::size_t depth = std::min<std::size_t>(history.size(), repeatDepth);
  for (std::size_t k = 0; k < depth; ++k) {
    const viewDistance d = reference::comparisonDistance(history[history.size() - 1 - k], view);
    const bool repeat = k == 0 ? (d.gray < newestGray || (d.gray < newestGrayWithEdges && d.edges < newestEdges))
                               : (d.gray < olderGray || (d.gray < olderGrayWithEdges && d.edges < olderEdges));
    if (repeat) return true;
  }
  return false;
}

int tinyShiftLimit(int height) { return std::max(28, std::min(120, height * 8 / 100)); }

void scaleGrayRows(const std::array<std::span<const std::uint8_t>, 4>& sources, std::span<comparisonView, 4> dest,
                   int width, int height, int destHeight) {
  if (width <= 0 || height <= 0 || destHeight <= 0) return;
  if (height == destHeight) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t n = std::min(sources[k].size(), dest[k].gray.size());
      if (n) std::memcpy(dest[k].gray.data(), sources[k].data(), n);
    }
    return;
  }
  const std::size_t sourceBytes = static_cast<std::size_t>(width) * height;
  const std::size_t destBytes = static_cast<std::size_t>(width) * destHeight;
  for (std::size_t k = 0; k < 4; ++k)
    if (sources[k].size() < sourceBytes || dest[k].gray.size() < destBytes) return;

  const double scale = static_cast<double>(height) / destHeight;
  std::vector<std::int32_t> weights(static_cast<std::size_t>(std::ceil(2 * scale)) + 1);
  std::vector<std::int32_t> acc(static_cast<std::size_t>(width));
  for (int d = 0; d < destHeight; ++d) {
    const double centre = (d + 0.5) * scale;
    const int start = std::max(0, static_cast<int>(centre - scale + 0.5));
    const int end = std::min(height, static_cast<int>(centre + scale + 0.5));
    const int count = std::max(0, end - start);
    if (static_cast<std::size_t>(count) > weights.size()) weights.resize(static_cast<std::size_t>(count));
    double sum = 0;
    for (int s = start; s < end; ++s) sum += 1.0 - std::abs(s + 0.5 - centre) / scale;
    int first = start, taps = count;
    if (sum > 0) {
      for (int s = start; s < end; ++s) {
        const double w = 1.0 - std::abs(s + 0.5 - centre) / scale;
        weights[static_cast<std::size_t>(s - start)] = static_cast<std::int32_t>(std::lround(w * 65536 / sum));
      }
    } else {
      // Only reachable when growing, which no caller does: take the nearest row.
      first = std::clamp(static_cast<int>(centre), 0, height - 1);
      taps = 1;
      weights[0] = 65536;
    }
    for (std::size_t k = 0; k < 4; ++k) {
      std::fill(acc.begin(), acc.end(), 0);
      for (int i = 0; i < taps; ++i) {
        const std::uint8_t* row = sources[k].data() + static_cast<std::size_t>(first + i) * width;
        const std::int32_t weight = weights[static_cast<std::size_t>(i)];
        for (int x = 0; x < width; ++x) acc[x] += weight * static_cast<std::int32_t>(row[x]);
      }
      std::uint8_t* out = dest[k].gray.data() + static_cast<std::size_t>(d) * width;
      for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(std::min(255, (acc[x] + 32768) >> 16));
    }
  }
}

double edgeActivity(const GrayImage& gray) {
  if (gray.empty()) return 0;
  std::uint64_t total = 0;
  for (int y = gray.bounds().y0; y < gray.bounds().y1; ++y) {
    const std::uint8_t* row = gray.row(y);
    for (int x = 0; x < gray.width(); ++x) total += static_cast<std::uint64_t>(std::max(0, blankLevel - row[x]));
  }
  return static_cast<double>(total) / (static_cast<double>(gray.width()) * gray.height());
}

namespace {

tinyScrollMatch searchBands(const GrayImage& oldGray, const GrayImage& newGray) {
  const int h = newGray.height();
  const int sampleWidth = std::min(oldGray.width(), tinySampleWidth);
  if (sampleWidth <= 0) return {};
  const int maxHeight = std::min(h, tinySampleHeight);
  // Only the width shrinks here; each shift below does its own vertical reduction.
  const GrayImage oldSample = reference::resizeGray(oldGray, sampleWidth, h);
  const GrayImage newSample = reference::resizeGray(newGray, sampleWidth, h);
  const std::uint8_t* oldPixels = pixels(oldSample);
  const std::uint8_t* newPixels = pixels(newSample);

  // Reused for every shift.
  std::array<comparisonView, 4> work;
  const std::size_t workBytes = static_cast<std::size_t>(sampleWidth) * maxHeight;
  for (comparisonView& v : work) {
    v.gray.resize(workBytes);
    v.edges.resize(workBytes);
  }

  double best = tinyMaxScore;
  int bestShift = 0;
  bool down = true;
  const int limit = tinyShiftLimit(h);
  for (int shift = 1; shift <= limit; ++shift) {
    const int sourceHeight = h - shift;
    const int sampleHeight = std::min(sourceHeight, maxHeight);
    const std::size_t sourceBytes = static_cast<std::size_t>(sampleWidth) * sourceHeight;
    const std::size_t skipped = static_cast<std::size_t>(sampleWidth) * shift;
    // Pairs: (old moved up by shift, new) for a scroll down; (old, new moved up) for a scroll up.
    const std::array<std::span<const std::uint8_t>, 4> sources{
        std::span<const std::uint8_t>(oldPixels + skipped, sourceBytes),
        std::span<const std::uint8_t>(newPixels, sourceBytes),
        std::span<const std::uint8_t>(oldPixels, sourceBytes),
        std::span<const std::uint8_t>(newPixels + skipped, sourceBytes),
    };
    reference::scaleGrayRows(sources, std::span<comparisonView, 4>(work), sampleWidth, sourceHeight, sampleHeight);
    const std::size_t used = static_cast<std::size_t>(sampleWidth) * sampleHeight;
    for (comparisonView& v : work)
      reference::fillEdges(v.gray.data(), v.edges.data(), sampleWidth, sampleHeight, sampleWidth);
    for (int pair = 0; pair < 2; ++pair) {
      const comparisonView& a = work[static_cast<std::size_t>(2 * pair)];
      const comparisonView& b = work[static_cast<std::size_t>(2 * pair + 1)];
      const viewDistance d = distanceOver(a.gray.data(), b.gray.data(), a.edges.data(), b.edges.data(), used, used);
      const double score = tinyGrayWeight * d.gray + tinyEdgeWeight * d.edges;
      if (score < best || (score == best && bestShift == 0)) {
        bestShift = shift;
        down = pair == 0;
        best = score;
      }
    }
  }
  return {bestShift, down, best};
}

}  // namespace

tinyScrollMatch tinyScrollSearch(const RgbaImage& previous, const RgbaImage& current) {
  const int h = current.height();
  if (h < tinyMinHeight || previous.width() != current.width() || previous.height() != h) return {};
  return searchBands(reference::wideGray(previous), reference::wideGray(current));
}

bool tinyUninformativeScroll(const RgbaImage& previous, const RgbaImage& current) {
  const int h = current.height();
  if (h < tinyMinHeight) return false;
  // Frames of different sizes cannot be a small scroll of each other.
  if (previous.width() != current.width() || previous.height() != h) return false;

  const GrayImage oldGray = reference::wideGray(previous);
  const GrayImage newGray = reference::wideGray(current);
  const tinyScrollMatch match = searchBands(oldGray, newGray);
  const int bestShift = match.shift;
  const bool down = match.down;
  if (bestShift == 0) return false;
  // A shift this small is jitter, not a scroll.
  if (bestShift <= std::max(8, h * 15 / 1000)) return true;
  // Otherwise the frame counts as new unless the rows that scrolled into view are blank.
  const Rect band = newGray.bounds();
  const Rect revealed = down ? Rect{band.x0, band.y1 - bestShift, band.x1, band.y1}
                             : Rect{band.x0, band.y0, band.x1, band.y0 + bestShift};
  return reference::edgeActivity(newGray.sub(revealed)) < blankInk;
}

}  // namespace scrollcap::reference
