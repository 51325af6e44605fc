/*
 * Turns a line of text into an alpha mask by drawing it white on black and keeping one colour
 * channel. A lookup by font and text comes first, and only a miss measures, draws and stores.
 * Failures return null and are not stored, so the next call tries again.
 */
#include "win/text_masks.h"

#include <cmath>

namespace scrollcap::win {

const ui::TextMask* TextMaskCache::mask(std::string_view text, const ui::Font& font) {
  if (text.empty()) return nullptr;
  std::string key = font.family + '\n' + std::to_string(font.size) + '\n' + std::to_string(font.weight) + '\n';
  key += text;
  if (const auto found = masks_.find(key); found != masks_.end()) return &found->second;
  if (!renderer_) {
    auto made = Direct2DRenderer::create(text_);
    if (!made) return nullptr;
    renderer_ = std::move(*made);
  }
  // Room around the line's box for what glyphs draw beyond their advance.
  const int pad = 2 + static_cast<int>(std::ceil(font.size / 6));
  // At size 13 the pad is 2 + 3 = 5, so a text 40.2 wide gets 41 + 10 = 51 pixels.
  const int width = static_cast<int>(std::ceil(text_.width(text, font))) + 2 * pad;
  const int height = static_cast<int>(std::ceil(text_.lineHeight(font))) + 2 * pad;
  if (width <= 0 || height <= 0 || !renderer_->prepare({width, height}, 96)) return nullptr;
  const ui::DrawCommand line{.type = ui::DrawCommand::Type::text,
                             .rect = {static_cast<float>(pad), static_cast<float>(pad),
                                      static_cast<float>(width - 2 * pad), static_cast<float>(height - 2 * pad)},
                             .color = {255, 255, 255, 255},
                             .text = std::string(text),
                             .font = font};
  renderer_->draw({&line, 1}, {0, 0, 0, 255});
  // Finishes batched GDI work before the bits are read directly.
  GdiFlush();
  ui::TextMask m{.width = width, .height = height, .left = -pad, .top = -pad};
  m.alpha.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const std::uint8_t* bits = renderer_->pixels();
  for (std::size_t i = 0; i < m.alpha.size(); ++i) m.alpha[i] = bits[i * 4 + 1];  // green: the middle of the three
  // Clearing ends the pointers handed out earlier; a plain insert leaves them valid.
  if (masks_.size() >= kept) masks_.clear();
  return &masks_.emplace(std::move(key), std::move(m)).first->second;
}

}  // namespace scrollcap::win
