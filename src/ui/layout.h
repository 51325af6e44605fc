#pragma once
// Measure, then arrange: rows and columns share their length among children by grow
// factor (and shrink grow children down to their minimum), place them across by alignment,
// and break text into lines for the width it gets.
#include "ui/element.h"
#include "ui/text.h"
#include "ui/theme.h"

namespace scrollcap::ui {

// Sizes of the built-in widgets, in logical units.
inline constexpr float controlHeight = 32;
inline constexpr float inputHeight = 34;
inline constexpr float inputNaturalWidth = 160;
inline constexpr float segmentPadding = 12;
inline constexpr float fieldGap = 6;
inline constexpr float fieldCaptionSize = 12;
inline constexpr float iconNaturalSize = 24;

class Layout {
 public:
  Layout(const Theme& theme, TextMeasurer& measurer) : theme_(theme), measurer_(measurer) {}
  // Lays the tree out in `bounds`; the root takes all of it.
  void run(Element& root, RectF bounds);

  float naturalWidth(Element& e);
  float heightFor(Element& e, float width);

 private:
  Insets paddingOf(const Element& e) const;
  Font fontOf(const Element& e) const;
  float minWidthOf(Element& e);
  float minHeightOf(Element& e, float width);
  std::vector<float> shareMain(Element& parent, bool row, float length, float crossForColumn);
  void arrange(Element& e, RectF rect);
  void arrangeChildren(Element& e, RectF inner, bool row);

  const Theme& theme_;
  TextMeasurer& measurer_;
};

}  // namespace scrollcap::ui
