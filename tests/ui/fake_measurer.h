#pragma once
// A measurer with round numbers: at font size 10 an ASCII character is 5 wide, a wide
// (CJK) character 10, and a line 12 high.
#include <cmath>
#include <string>
#include <string_view>

#include "ui/raster.h"
#include "ui/text.h"

namespace scrollcap::ui::testing {

class FakeMeasurer final : public TextMeasurer {
 public:
  float width(std::string_view text, const Font& font) override {
    ++calls;
    float w = 0;
    for (std::size_t i = 0; i < text.size(); i = nextBoundary(text, i)) {
      const auto c = static_cast<unsigned char>(text[i]);
      w += (c < 0x80 ? 0.5f : 1.0f) * font.size;
    }
    return w;
  }
  float lineHeight(const Font& font) override { return font.size * 1.2f; }
  int calls = 0;
};

// Text as the fake measurer sizes it: each character a solid block as wide as its advance
// less a column, the line's height high, its first pixel at the box's corner.
class FakeTextMasks final : public TextMasks {
 public:
  const TextMask* mask(std::string_view text, const Font& font) override {
    ++calls;
    FakeMeasurer measure;
    last_ = {.width = static_cast<int>(std::ceil(measure.width(text, font))),
             .height = static_cast<int>(std::ceil(measure.lineHeight(font)))};
    last_.alpha.assign(static_cast<std::size_t>(last_.width) * last_.height, 0);
    int x = 0;
    for (std::size_t i = 0; i < text.size(); i = nextBoundary(text, i)) {
      const int advance = static_cast<int>(measure.width(text.substr(i, nextBoundary(text, i) - i), font));
      for (int y = 0; y < last_.height; ++y)
        for (int c = x; c < x + advance - 1 && c < last_.width; ++c)
          last_.alpha[static_cast<std::size_t>(y) * last_.width + c] = 255;
      x += advance;
    }
    return &last_;
  }
  int calls = 0;

 private:
  TextMask last_;
};

}  // namespace scrollcap::ui::testing
