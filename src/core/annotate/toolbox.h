#pragma once
// What the editor's toolbar holds: the tool in hand, its colour, width and text size, and
// the DPI of the monitor the picture was taken on, so that a stroke looks as wide in the
// picture as it did on the screen.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/annotate/markup.h"

namespace scrollcap::annotate {

struct toolInfo {
  tool kind;
  std::string_view name;  // the button's text, as screen readers read it
  char key;               // its key on the editor
};
inline constexpr std::array<toolInfo, 10> tools{{
    {tool::rectangle, "矩形", 'R'},
    {tool::ellipse, "椭圆", 'E'},
    {tool::arrow, "箭头", 'A'},
    {tool::line, "直线", 'L'},
    {tool::pen, "画笔", 'P'},
    {tool::marker, "马克笔", 'M'},
    {tool::text, "文字", 'T'},
    {tool::number, "序号", 'N'},
    {tool::mosaic, "马赛克", 'X'},
    {tool::blur, "模糊", 'B'},
}};
// The tool of a key (a letter in either case), or none.
const toolInfo* toolForKey(char key);

// Eight colours, 0xRRGGBB: red first, as most marks are.
inline constexpr std::array<std::uint32_t, 8> markColours{0xE53935, 0xFB8C00, 0xFDD835, 0x43A047,
                                                          0x1E88E5, 0x8E24AA, 0x212121, 0xFFFFFF};
// Three stroke widths and three text sizes, in pixels at 96 DPI.
inline constexpr std::array<double, 3> strokeWidths{2, 4, 8};
inline constexpr std::array<double, 3> textSizes{16, 24, 36};

class toolbox {
 public:
  explicit toolbox(unsigned dpi = 96) : dpi_(dpi ? dpi : 96) {}

  tool current = tool::rectangle;
  int colour = 0;     // into markColours
  int widthStep = 1;  // into strokeWidths
  int textStep = 1;   // into textSizes

  unsigned dpi() const { return dpi_; }
  // In picture pixels: the stroke of the tool in hand (a marker is four strokes wide), the
  // cell of a mosaic or a blur, or a text's size.
  double width() const;
  double textSize() const;
  // A wheel turn over the editor: the text size with the text tool, else the width; one
  // step a notch, held at the ends. Returns whether anything changed.
  bool wheel(int notches);
  // A mark of the tool in hand, begun at `at`: two points for a box, a line or an arrow
  // (the second follows the drag), one for a path, a text or a number.
  mark begin(point at) const;

 private:
  unsigned dpi_;
};

}  // namespace scrollcap::annotate
