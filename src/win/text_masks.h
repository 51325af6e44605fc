#pragma once
// Lines of text as coverage masks for the processor's renderer, drawn once by DirectWrite
// (grayscale, white on black) and kept: a frame of the editor draws the same texts again
// and again, so each costs a copy after its first.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "ui/raster.h"
#include "win/d2d_renderer.h"
#include "win/text_measure.h"

namespace scrollcap::win {

// On the thread of its `text`, like it.
class TextMaskCache final : public ui::TextMasks {
 public:
  explicit TextMaskCache(DirectWriteText& text) : text_(text) {}
  const ui::TextMask* mask(std::string_view text, const ui::Font& font) override;

 private:
  // Past this many the cache starts again; a frame shows far fewer.
  static constexpr std::size_t kept = 2048;
  DirectWriteText& text_;
  std::unique_ptr<Direct2DRenderer> renderer_;
  std::unordered_map<std::string, ui::TextMask> masks_;
};

}  // namespace scrollcap::win
