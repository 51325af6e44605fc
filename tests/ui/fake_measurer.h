#pragma once
// A measurer with round numbers: at font size 10 an ASCII character is 5 wide, a wide
// (CJK) character 10, and a line 12 high.
#include <string>
#include <string_view>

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

}  // namespace scrollcap::ui::testing
