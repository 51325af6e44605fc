#pragma once
// Draws a window's frame with Direct2D into a DIB selected into a memory context
// (software, so it works without a GPU); the host copies the context to the screen.
#include <d2d1.h>

#include <memory>
#include <optional>
#include <span>

#include "core/error.h"
#include "ui/draw.h"
#include "win/handle.h"
#include "win/text_measure.h"

namespace scrollcap::win {

class Direct2DRenderer final : public ui::Renderer {
 public:
  [[nodiscard]] static Result<std::unique_ptr<Direct2DRenderer>> create(DirectWriteText& text);
  Direct2DRenderer(const Direct2DRenderer&) = delete;
  Direct2DRenderer& operator=(const Direct2DRenderer&) = delete;

  // A surface of `size` device pixels for logical units at `dpi`; false when it cannot be
  // made, and the frame is then not drawn.
  bool prepare(SIZE size, float dpi);
  void draw(std::span<const ui::DrawCommand> commands, ui::Color clear) override;
  // Draws over what the surface holds, without clearing it first; false when the frame
  // failed.
  bool drawOver(std::span<const ui::DrawCommand> commands);
  // The memory context holding the last frame.
  HDC surface() const { return dc_.get(); }
  // Its pixels: blue, green, red, unused, rows from the top, `size` as prepared.
  std::uint8_t* pixels() const { return bits_; }
  SIZE size() const { return size_; }

 private:
  Direct2DRenderer(com_ptr<ID2D1Factory> factory, DirectWriteText& text);
  bool makeTarget();
  bool render(std::span<const ui::DrawCommand> commands, const ui::Color* clear);
  void drawIcon(const ui::DrawCommand& c);
  void drawPath(const ui::DrawCommand& c);

  com_ptr<ID2D1Factory> factory_;
  DirectWriteText& text_;
  // Released in reverse: the bitmap leaves the context before either is deleted, and the
  // target bound to the context goes first.
  unique_dc dc_;
  unique_bitmap bitmap_;
  std::optional<scopedSelection> selected_;
  com_ptr<ID2D1DCRenderTarget> target_;
  com_ptr<ID2D1SolidColorBrush> brush_;
  com_ptr<ID2D1StrokeStyle> roundStroke_;
  SIZE size_{};
  float dpi_ = 96;
  std::uint8_t* bits_ = nullptr;
};

}  // namespace scrollcap::win
