#pragma once
// PNG's row filters as predictors: the encoder subtracts the prediction from each byte and
// the decoder adds it back, so both take it from here.
#include <cstdint>
#include <cstdlib>

namespace scrollcap::png_internal {

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

inline std::uint8_t paethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int pa = std::abs(int(b) - int(c));
  const int pb = std::abs(int(a) - int(c));
  const int pc = std::abs(int(a) + int(b) - 2 * int(c));
  const std::uint8_t bc = pb <= pc ? b : c;
  return (pa <= pb) & (pa <= pc) ? a : bc;
}

// `a` is the byte one pixel to the left, `b` the one above, `c` above and to the left.
inline std::uint8_t predict(Filter f, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  switch (f) {
    case kSub: return a;
    case kUp: return b;
    case kAverage: return std::uint8_t((a + b) >> 1);
    case kPaeth: return paethPredictor(a, b, c);
    default: return 0;
  }
}

}  // namespace scrollcap::png_internal
