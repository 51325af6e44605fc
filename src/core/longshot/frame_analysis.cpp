#include "core/longshot/frame_analysis.h"
#include "core/image/size_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrollcap {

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

// Sum of |a[i] − b[i]| over n bytes.
std::uint64_t absDiffSum(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint64_t total = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // psadbw sums 8 differences into each 64-bit half; a half cannot overflow in any view.
  __m128i sums = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(va, vb));
  }
  std::uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), sums);
  total = halves[0] + halves[1];
#endif
  for (; i < n; ++i) total += static_cast<std::uint64_t>(absInt(int{a[i]} - int{b[i]}));
  return total;
}

// Sums of absolute differences over the first `n` bytes of each buffer, divided once.
viewDistance distanceOver(const std::uint8_t* grayA, const std::uint8_t* grayB, const std::uint8_t* edgesA,
                          const std::uint8_t* edgesB, std::size_t n, std::size_t divisor) {
  if (divisor == 0) return {};
  const std::uint64_t gray = absDiffSum(grayA, grayB, n), edges = absDiffSum(edgesA, edgesB, n);
  return {static_cast<double>(gray) / static_cast<double>(divisor),
          static_cast<double>(edges) / static_cast<double>(divisor)};
}

// One row of the edge image: `row` is row r of the gray buffer, `above` / `below` its
// neighbours (null on the outermost rows, which carry the gray values themselves).
void edgeRow(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, std::uint8_t* out,
             int width) {
  if (!above || !below) {
    std::memcpy(out, row, static_cast<std::size_t>(width));
    return;
  }
  out[0] = row[0];
  int c = 1;
#if defined(__SSE2__)
  // 8 × v − neighbours lies in −2040 … 2040, so 16-bit lanes are exact and the unsigned
  // saturating pack is the clamp to 0 … 255.
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](const std::uint8_t* p, __m128i& lo, __m128i& hi) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lo = _mm_unpacklo_epi8(v, zero);
    hi = _mm_unpackhi_epi8(v, zero);
  };
  for (; c + 17 <= width; c += 16) {
    __m128i sumLo = zero, sumHi = zero, lo, hi;
    for (const std::uint8_t* p :
         {above + c - 1, above + c, above + c + 1, row + c - 1, row + c + 1, below + c - 1, below + c, below + c + 1}) {
      widen(p, lo, hi);
      sumLo = _mm_add_epi16(sumLo, lo);
      sumHi = _mm_add_epi16(sumHi, hi);
    }
    widen(row + c, lo, hi);
    const __m128i levelLo = _mm_sub_epi16(_mm_slli_epi16(lo, 3), sumLo);
    const __m128i levelHi = _mm_sub_epi16(_mm_slli_epi16(hi, 3), sumHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(levelLo, levelHi));
  }
#endif
  for (; c < width - 1; ++c) {
    const int neighbours =
        above[c - 1] + above[c] + above[c + 1] + row[c - 1] + row[c + 1] + below[c - 1] + below[c] + below[c + 1];
    out[c] = static_cast<std::uint8_t>(std::clamp(8 * row[c] - neighbours, 0, 255));
  }
  if (width > 1) out[width - 1] = row[width - 1];
}

// The vertical weights with which scaleGrayRows reduces `height` rows to `destHeight`, one
// run of taps per destination row, in 16.16 fixed point.
struct RowTaps {
  std::vector<int> first, count, offset;  // offset: into weights and, halved, into pairs
  std::vector<std::int32_t> weights;
  // Per destination row: whether every weight fits a signed 16-bit lane, and the weights of
  // taps 2i and 2i + 1 packed low / high into one 32-bit word (0 past the last tap).
  std::vector<char> narrow;
  std::vector<std::int32_t> pairs;

  RowTaps(int height, int destHeight) {
    const double scale = static_cast<double>(height) / destHeight;
    for (int d = 0; d < destHeight; ++d) {
      const double centre = (d + 0.5) * scale;
      const int start = std::max(0, static_cast<int>(centre - scale + 0.5));
      const int end = std::min(height, static_cast<int>(centre + scale + 0.5));
      double sum = 0;
      for (int s = start; s < end; ++s) sum += 1.0 - std::abs(s + 0.5 - centre) / scale;
      // Offsets are kept even so that a row's pairs start at offset / 2.
      offset.push_back(static_cast<int>(weights.size()));
      if (sum > 0) {
        first.push_back(start);
        count.push_back(end - start);
        for (int s = start; s < end; ++s) {
          const double w = 1.0 - std::abs(s + 0.5 - centre) / scale;
          weights.push_back(static_cast<std::int32_t>(std::lround(w * 65536 / sum)));
        }
      } else {
        // Only reachable when growing, which no caller does: take the nearest row.
        first.push_back(std::clamp(static_cast<int>(centre), 0, height - 1));
        count.push_back(1);
        weights.push_back(65536);
      }
      if (weights.size() % 2) weights.push_back(0);
      const std::size_t at = pairs.size();
      pairs.resize(at + static_cast<std::size_t>(count.back() + 1) / 2);
      narrow.push_back(packTentPairs(weights.data() + offset.back(), count.back(), pairs.data() + at));
    }
  }

  // Shared: the tiny-scroll test asks for the same few dozen sizes every frame. About 90
  // entries serve one frame height; a few heights are kept.
  static std::shared_ptr<const RowTaps> get(int height, int destHeight) {
    static SizeCache<RowTaps, 384> cache;
    return cache.get(height, destHeight, [&] { return std::make_shared<const RowTaps>(height, destHeight); });
  }
};

// Destination row d of a vertical reduction of `source` (rows of `width` bytes).
void scaleRow(const std::uint8_t* source, int width, const RowTaps& taps, int d, std::uint8_t* out) {
  const auto row = static_cast<std::size_t>(d);
  const int offset = taps.offset[row];
  verticalTentRow(source + static_cast<std::ptrdiff_t>(taps.first[row]) * width, width, width,
                  taps.weights.data() + offset, taps.narrow[row] ? taps.pairs.data() + offset / 2 : nullptr,
                  taps.count[row], 16, out);
}

// The first byte of an image's pixels (its top-left pixel); null for an empty image.
const std::uint8_t* pixels(const GrayImage& image) { return image.empty() ? nullptr : image.row(image.bounds().y0); }

// The gray form of `area` (inside `source`) into rows of `outStride` bytes.
void grayRows(const RgbaImage& source, Rect area, std::uint8_t* out, std::ptrdiff_t outStride) {
  for (int y = area.y0; y < area.y1; ++y) {
    const std::uint8_t* src = source.at(area.x0, y);
    std::uint8_t* dst = out + (y - area.y0) * outStride;
    int x = 0;
#if defined(__SSE2__)
    // pmaddwd needs 16-bit signed weights, and 38470 is not one: use 38470 − 65536 and add
    // the green byte back after the shift, since floor((s − 65536 g) / 65536) + g equals
    // floor(s / 65536) exactly.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(32768), low = _mm_set1_epi32(0xff);
    const __m128i weights = _mm_setr_epi16(19595, 38470 - 65536, 7471, 0, 19595, 38470 - 65536, 7471, 0);
    auto four = [&](const std::uint8_t* p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i a = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights);  // rg0 b0 rg1 b1
      const __m128i b = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights);  // rg2 b2 rg3 b3
      const __m128i even =
          _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd =
          _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i sum = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), half), 16);
      return _mm_add_epi32(sum, _mm_and_si128(_mm_srli_epi32(v, 8), low));
    };
    for (; x + 16 <= area.width(); x += 16, src += 64) {
      const __m128i g0 = _mm_packs_epi32(four(src), four(src + 16));
      const __m128i g1 = _mm_packs_epi32(four(src + 32), four(src + 48));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(g0, g1));
    }
#endif
    for (; x < area.width(); ++x, src += 4) {
      const std::uint32_t r = src[0], g = src[1], b = src[2];
      dst[x] = static_cast<std::uint8_t>((19595u * r + 38470u * g + 7471u * b + 32768u) >> 16);
    }
  }
}

// Columns 4 % to 96 % of the frame, or all of them when that is under 80.
Rect wideBand(const RgbaImage& frame) {
  const Rect b = frame.bounds();
  int left = b.x0 + frame.width() * 4 / 100, right = b.x0 + frame.width() * 96 / 100;
  if (right - left < smallestInset) left = b.x0, right = b.x1;
  return Rect{left, b.y0, right, b.y1};
}

// resizeGray(wideGray(frame), sampleWidth, height) without storing the whole gray band: the
// horizontal reduction treats rows independently, so it runs on a few rows at a time.
GrayImage wideSample(const RgbaImage& frame, int sampleWidth) {
  const Rect band = wideBand(frame);
  const int width = band.width(), height = band.height();
  GrayImage sample(sampleWidth, height);
  if (sample.empty()) return sample;
  if (width == sampleWidth) {
    grayRows(frame, band, sample.row(0), sampleWidth);
    return sample;
  }
  constexpr int chunk = 16;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * chunk);
  for (int y = 0; y < height; y += chunk) {
    const int n = std::min(chunk, height - y);
    grayRows(frame, Rect{band.x0, band.y0 + y, band.x1, band.y0 + y + n}, rows.data(), width);
    resampleTent(rows.data(), width, n, width, sample.row(y), sampleWidth, n, sampleWidth, 1);
  }
  return sample;
}

}  // namespace

GrayImage grayArea(const RgbaImage& source, Rect rect) {
  // Clipping keeps a careless caller from reading outside the frame.
  const Rect area = rect.intersect(source.bounds());
  if (area.empty()) return GrayImage(area);
  // Every byte is written below, so the buffer is not zeroed first.
  const std::ptrdiff_t stride = area.width();
  std::shared_ptr<std::uint8_t[]> storage(new std::uint8_t[static_cast<std::size_t>(stride) * area.height()]);
  std::uint8_t* origin = storage.get();
  grayRows(source, area, origin, stride);
  return GrayImage::adopt(area, stride, std::move(storage), origin);
}

void fillEdges(const std::uint8_t* gray, std::uint8_t* edges, int width, int height, std::ptrdiff_t stride) {
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* row = gray + r * stride;
    const bool border = r == 0 || r == height - 1;
    edgeRow(border ? nullptr : row - stride, row, border ? nullptr : row + stride,
            edges + static_cast<std::ptrdiff_t>(r) * width, width);
  }
}

std::vector<std::uint8_t> edgeImage(const GrayImage& gray) {
  std::vector<std::uint8_t> edges(static_cast<std::size_t>(gray.width()) * std::max(gray.height(), 0));
  if (!edges.empty()) fillEdges(pixels(gray), edges.data(), gray.width(), gray.height(), gray.stride());
  return edges;
}

comparisonView makeComparisonView(const GrayImage& gray, int width, int height) {
  const GrayImage sample = resizeGray(gray, width, height);
  comparisonView view;
  if (sample.empty()) return view;
  // resizeGray returns tight rows (stride == width), so the pixels are one block.
  const std::size_t size = static_cast<std::size_t>(sample.width()) * sample.height();
  view.gray.assign(pixels(sample), pixels(sample) + size);
  view.edges = edgeImage(sample);
  return view;
}

comparisonView dedupeView(const RgbaImage& frame) {
  const int x = frame.bounds().x0, y = frame.bounds().y0;
  const int w = frame.width(), h = frame.height();
  // Away from borders and the scroll bar on the right, which change while nothing scrolls.
  Rect inset{x + w * 3 / 100, y + h * 4 / 100, x + w * 94 / 100, y + h * 96 / 100};
  if (inset.width() < smallestInset || inset.height() < smallestInset) inset = frame.bounds();
  // The size comes from the whole frame, so every frame of a run gives views of one size.
  return makeComparisonView(grayArea(frame, inset), std::min(w, viewMaxWidth), std::min(h, viewMaxHeight));
}

GrayImage wideGray(const RgbaImage& frame) { return grayArea(frame, wideBand(frame)); }

viewDistance comparisonDistance(const comparisonView& first, const comparisonView& second) {
  // Views of frames of one size have equal lengths; the minimum only guards a misuse.
  const std::size_t n = std::min({first.gray.size(), second.gray.size(), first.edges.size(), second.edges.size()});
  return distanceOver(first.gray.data(), second.gray.data(), first.edges.data(), second.edges.data(), n,
                      first.gray.size());
}

bool repeatedCapture(std::span<const comparisonView> history, const comparisonView& view) {
  const std::size_t depth = std::min<std::size_t>(history.size(), repeatDepth);
  for (std::size_t k = 0; k < depth; ++k) {
    const viewDistance d = comparisonDistance(history[history.size() - 1 - k], view);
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

  const auto taps = RowTaps::get(height, destHeight);
  for (int d = 0; d < destHeight; ++d)
    for (std::size_t k = 0; k < 4; ++k)
      scaleRow(sources[k].data(), width, *taps, d, dest[k].gray.data() + static_cast<std::size_t>(d) * width);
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

tinyScrollMatch tinyScrollSearch(const RgbaImage& previous, const RgbaImage& current) {
  const int h = current.height();
  if (h < tinyMinHeight || previous.width() != current.width() || previous.height() != h) return {};
  const int sampleWidth = std::min(wideBand(current).width(), tinySampleWidth);
  if (sampleWidth <= 0) return {};
  const int maxHeight = std::min(h, tinySampleHeight);
  // Only the width shrinks here; each shift below does its own vertical reduction.
  const GrayImage oldSample = wideSample(previous, sampleWidth);
  const GrayImage newSample = wideSample(current, sampleWidth);
  const std::uint8_t* oldPixels = pixels(oldSample);
  const std::uint8_t* newPixels = pixels(newSample);

  // Four working views reused for every shift: old moved up by shift vs new (a scroll
  // down), then old vs new moved up (a scroll up).
  const std::size_t workBytes = static_cast<std::size_t>(sampleWidth) * maxHeight;
  std::array<std::vector<std::uint8_t>, 4> grayWork, edgeWork;
  for (std::size_t k = 0; k < 4; ++k) {
    grayWork[k].resize(workBytes);
    edgeWork[k].resize(workBytes);
  }

  double best = tinyMaxScore;
  int bestShift = 0;
  bool down = true;
  // A pair's sums only grow row by row, and so does its score (every floating step is
  // monotonic). Once the score of the rows so far could no longer win, the pair's remaining
  // rows cannot change the result, so they are skipped.
  auto hopeless = [&](std::uint64_t gray, std::uint64_t edges, std::size_t used) {
    const double score = tinyGrayWeight * (static_cast<double>(gray) / static_cast<double>(used)) +
                         tinyEdgeWeight * (static_cast<double>(edges) / static_cast<double>(used));
    return score > best || (score >= best && bestShift != 0);
  };
  const int limit = tinyShiftLimit(h);
  for (int shift = 1; shift <= limit; ++shift) {
    const int sourceHeight = h - shift;
    const int sampleHeight = std::min(sourceHeight, maxHeight);
    const std::size_t skipped = static_cast<std::size_t>(sampleWidth) * shift;
    const std::array<const std::uint8_t*, 4> sources{oldPixels + skipped, newPixels, oldPixels, newPixels + skipped};
    // Without a reduction the gray rows are the source rows themselves.
    const bool reduce = sourceHeight != sampleHeight;
    const auto taps = reduce ? RowTaps::get(sourceHeight, sampleHeight) : nullptr;
    std::array<const std::uint8_t*, 4> gray;
    for (std::size_t k = 0; k < 4; ++k) gray[k] = reduce ? grayWork[k].data() : sources[k];
    const std::size_t used = static_cast<std::size_t>(sampleWidth) * sampleHeight;
    auto grayRow = [&](std::size_t k, int r) { return gray[k] + static_cast<std::ptrdiff_t>(r) * sampleWidth; };
    auto edgeRowOf = [&](std::size_t k, int r) {
      std::uint8_t* out = edgeWork[k].data() + static_cast<std::ptrdiff_t>(r) * sampleWidth;
      const bool border = r == 0 || r == sampleHeight - 1;
      edgeRow(border ? nullptr : grayRow(k, r - 1), grayRow(k, r), border ? nullptr : grayRow(k, r + 1), out,
              sampleWidth);
      return out;
    };

    std::array<std::uint64_t, 2> graySum{}, edgeSum{};
    std::array<bool, 2> alive{true, true};
    // Row d of the gray views, then row d − 1 of the edge views, which needs gray row d.
    for (int d = 0; d <= sampleHeight; ++d) {
      for (std::size_t pair = 0; pair < 2; ++pair) {
        if (!alive[pair]) continue;
        if (hopeless(graySum[pair], edgeSum[pair], used)) {
          alive[pair] = false;
          continue;
        }
        const std::size_t a = 2 * pair, b = a + 1;
        if (d < sampleHeight) {
          if (reduce) {
            scaleRow(sources[a], sampleWidth, *taps, d, grayWork[a].data() + static_cast<std::size_t>(d) * sampleWidth);
            scaleRow(sources[b], sampleWidth, *taps, d, grayWork[b].data() + static_cast<std::size_t>(d) * sampleWidth);
          }
          graySum[pair] += absDiffSum(grayRow(a, d), grayRow(b, d), static_cast<std::size_t>(sampleWidth));
        }
        if (d > 0)
          edgeSum[pair] += absDiffSum(edgeRowOf(a, d - 1), edgeRowOf(b, d - 1), static_cast<std::size_t>(sampleWidth));
      }
      if (!alive[0] && !alive[1]) break;
    }
    for (std::size_t pair = 0; pair < 2; ++pair) {
      if (!alive[pair]) continue;
      const viewDistance d{static_cast<double>(graySum[pair]) / static_cast<double>(used),
                           static_cast<double>(edgeSum[pair]) / static_cast<double>(used)};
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

bool tinyUninformativeScroll(const RgbaImage& previous, const RgbaImage& current) {
  const int h = current.height();
  if (h < tinyMinHeight) return false;
  // Frames of different sizes cannot be a small scroll of each other.
  if (previous.width() != current.width() || previous.height() != h) return false;

  const tinyScrollMatch match = tinyScrollSearch(previous, current);
  const int bestShift = match.shift;
  const bool down = match.down;
  if (bestShift == 0) return false;
  // A shift this small is jitter, not a scroll.
  if (bestShift <= std::max(8, h * 15 / 1000)) return true;
  // Otherwise the frame counts as new unless the rows that scrolled into view are blank.
  // Only those rows of the new frame's band are converted to gray.
  const Rect band = wideBand(current);
  const Rect revealed = down ? Rect{band.x0, band.y1 - bestShift, band.x1, band.y1}
                             : Rect{band.x0, band.y0, band.x1, band.y0 + bestShift};
  return edgeActivity(grayArea(current, revealed)) < blankInk;
}

int roundPixel(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
  if (value <= lowest) return std::numeric_limits<int>::min();
  if (value >= highest) return std::numeric_limits<int>::max();
  const double floor = std::floor(value);
  const double fraction = value - floor;
  double rounded = floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1;
  return static_cast<int>(rounded);
}

}  // namespace scrollcap
