#pragma once
// Draws commands into pixels on the processor, anti-aliased by each pixel's exact covered
// area. The editor's frames and the marked picture that goes out are drawn by it, so they
// are the same pixels on every system, and a frame costs what its shapes cover, not what
// a graphics device charges for moving a whole screen of pixels in and out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ui/draw.h"

namespace scrollcap::ui {

// Opaque pixels of four bytes, blue first (a Windows bitmap) or red first (`bgr` false).
struct PixelView {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next
  bool bgr = true;
};

// One line of text as coverage from 0 to 255; its first pixel lands at (left, top) from
// the top left corner of the line's box.
struct TextMask {
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<std::uint8_t> alpha;
};

class TextMasks {
 public:
  virtual ~TextMasks() = default;
  // The mask of `text` in `font` (sizes in pixels); null when it cannot be made. It stays
  // valid until the next call.
  virtual const TextMask* mask(std::string_view text, const Font& font) = 0;
};

// Draws `commands` in order over what `target` holds. A rounded clip clips square. One
// keeps what it needs from frame to frame; it is used on one thread at a time.
class Rasterizer {
 public:
  Rasterizer();
  ~Rasterizer();
  Rasterizer(Rasterizer&&) noexcept;
  Rasterizer& operator=(Rasterizer&&) noexcept;
  void draw(const PixelView& target, std::span<const DrawCommand> commands, TextMasks& text);
  struct Scratch;

 private:
  std::unique_ptr<Scratch> scratch_;
};

// The same, once.
void rasterize(const PixelView& target, std::span<const DrawCommand> commands, TextMasks& text);

// Whole pixels holding every pixel `commands` may change, clips aside (a text's glyphs may
// reach beyond its box by half its size); empty when they draw nothing.
RectF drawnBounds(std::span<const DrawCommand> commands);

}  // namespace scrollcap::ui
