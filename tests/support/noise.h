#pragma once
// Test noise that is the same on every platform, unlike the distributions of <random>.
#include <cstdint>

namespace scrollcap::testing {

// xorshift32; a state of 0 stays 0, so seeds are non-zero.
struct Noise {
  std::uint32_t state;
  std::uint32_t word() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::uint8_t next() { return static_cast<std::uint8_t>(word() >> 11); }
};

}  // namespace scrollcap::testing
