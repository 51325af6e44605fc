#pragma once
// A picture that grows downwards without ever moving: address space for its most rows is
// reserved at the start and memory is committed as rows arrive. A long screenshot is built
// in it while the frames come in, so it never holds two copies of itself, and rows written
// once keep their address (an encoder may read them while later rows are added).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/error.h"
#include "core/image/image.h"

namespace scrollcap {

class growingPicture {
 public:
  growingPicture() = default;
  // Reserves room for `mostRows` rows of `width` RGBA pixels; commits nothing yet.
  [[nodiscard]] static Result<growingPicture> reserve(int width, int mostRows);

  int width() const { return width_; }
  int rows() const { return rows_; }
  int mostRows() const { return mostRows_; }
  std::uint8_t* row(int y) const { return base_.get() + static_cast<std::ptrdiff_t>(y) * rowBytes(); }
  std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * 4; }

  // Makes the picture `rows` high. Growing commits memory (its new rows are not zeroed);
  // shrinking only forgets rows, which the next growth writes over.
  [[nodiscard]] Status resize(int rows);
  // Rows [0, rows()) as an image at (0, 0) sharing these pixels and keeping them alive.
  RgbaImage image() const;

 private:
  std::shared_ptr<std::uint8_t[]> base_;  // releases the reservation
  int width_ = 0, rows_ = 0, mostRows_ = 0;
  std::size_t committed_ = 0;  // bytes
};

}  // namespace scrollcap
