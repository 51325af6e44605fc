#pragma once
// Where encoders write: a file being written atomically, memory, or a test double.
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"

namespace scrollcap {

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual Status write(std::span<const std::uint8_t> bytes) = 0;
};

class MemoryStream final : public OutputStream {
 public:
  Status write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace scrollcap
