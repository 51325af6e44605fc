#pragma once
// Where the rows of a picture that grows downwards go as they become final: an encoder that
// works while the picture is still being made, or a live view of it. The picture is made
// elsewhere; a sink only reads its rows, which stay where they are and unchanged until the
// sink is finished.
#include <memory>

#include "core/error.h"
#include "core/image/image.h"
#include "core/image/picture.h"

namespace scrollcap {

class rowSink {
 public:
  virtual ~rowSink() = default;
  // Rows [0, upTo) of `picture` are final (upTo never goes back).
  [[nodiscard]] virtual Status rows(const RgbaImage& picture, int upTo) = 0;
  // Rows [upTo, picture's height) are not final: they are how the picture would end were it
  // finished now, and may be worked on ahead. They stay where they are; when any of them is
  // written over with other pixels, changed() says so first.
  [[nodiscard]] virtual Status ahead(const RgbaImage& /*picture*/, int /*upTo*/) { return {}; }
  // Rows from `y` on are no longer those given to ahead().
  virtual void changed(int /*y*/) {}
  // `done.image` is the finished picture, whose first rows were given before; the sink adds
  // what it made of them to `done`.
  [[nodiscard]] virtual Status finish(capturedPicture& done) = 0;
};

// The picture's PNG, compressed as its rows come (`pngRowStream`) and put into
// `capturedPicture::png` at the end. `threads`: most threads to compress with (0: as many
// as the CPU has).
std::unique_ptr<rowSink> pngRowSink(int width, unsigned threads = 0);

}  // namespace scrollcap
