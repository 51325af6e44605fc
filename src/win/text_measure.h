#pragma once
// Text for the toolkit's windows with DirectWrite: the font family to draw with (the
// requested one, else an installed family with Chinese), text formats, and measurements.
#include <dwrite.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.h"
#include "ui/text.h"
#include "win/handle.h"

namespace scrollcap::win {

// Formats and measurements are cached: layout measures the same short texts on every frame.
// Not thread-safe: the process's one is used on the UI thread; another thread makes its own.
class DirectWriteText final : public ui::TextMeasurer {
 public:
  // The process's measurer, for the UI thread; fails when DirectWrite cannot be started.
  [[nodiscard]] static Result<DirectWriteText*> shared();
  // A measurer of its own, for a thread other than the UI thread.
  [[nodiscard]] static Result<std::unique_ptr<DirectWriteText>> create();

  // Null when the format cannot be made; the text is then neither measured nor drawn.
  IDWriteTextFormat* format(const ui::Font& font);
  float width(std::string_view text, const ui::Font& font) override;
  float lineHeight(const ui::Font& font) override;

  struct FontKey {
    std::string family;
    float size;
    int weight;
    bool operator==(const FontKey&) const = default;
  };
  struct FontKeyHash {
    std::size_t operator()(const FontKey& k) const;
  };

 private:
  explicit DirectWriteText(com_ptr<IDWriteFactory> factory);
  DWRITE_TEXT_METRICS measure(std::string_view text, const ui::Font& font);

  com_ptr<IDWriteFactory> factory_;
  std::unordered_map<FontKey, com_ptr<IDWriteTextFormat>, FontKeyHash> formats_;
  std::unordered_map<std::string, float> widths_;
  std::unordered_map<FontKey, float, FontKeyHash> lineHeights_;
};

// The font family the program draws with: the requested one, else a family that is
// installed and has Chinese characters.
std::wstring resolveFontFamily(const std::string& requested);

}  // namespace scrollcap::win
