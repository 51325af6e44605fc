#include "core/fs/temporary_name.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace scrollcap {

std::string temporaryName(std::string_view prefix) {
  // The clock is mixed in because some C runtimes' random_device is not random.
  thread_local std::mt19937 generator = [] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32)};
    return std::mt19937(seed);
  }();
  return std::string(prefix) + std::to_string(generator());
}

}  // namespace scrollcap
