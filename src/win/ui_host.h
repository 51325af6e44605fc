#pragma once
// Hosts a toolkit window in a Win32 window: mouse, keyboard, wheel and input-method
// messages become toolkit events; frames are painted with Direct2D and DirectWrite into a
// DIB (software, so it works without a GPU), scaled by the window's DPI.
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "ui/window.h"

namespace scrollcap::win {

class UiHost final : public ui::Platform {
 public:
  static Result<std::unique_ptr<UiHost>> create(HWND hwnd, ui::Window::View view);
  ~UiHost() override;
  UiHost(const UiHost&) = delete;
  UiHost& operator=(const UiHost&) = delete;

  // The result when the message was handled here.
  std::optional<LRESULT> handle(UINT msg, WPARAM wp, LPARAM lp);
  // Asks for the view to be built and painted again; callable from any thread.
  void requestRedraw();
  ui::Window& window() { return *window_; }
  float scale() const { return scale_; }

  std::string clipboardText() override;
  void setClipboardText(const std::string& text) override;

 private:
  struct Graphics;
  UiHost(HWND hwnd, ui::Window::View view);
  void paint();
  void resize();
  bool send(const ui::Event& event);
  ui::PointF logical(LPARAM lp) const;
  void updateTooltip();
  void placeCompositionWindow();
  void exportTree();

  HWND hwnd_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<ui::Window> window_;
  float scale_ = 1;
  std::atomic<bool> dirty_{true};
  bool tracking_ = false;
  bool sysKeyConsumed_ = false;
  wchar_t highSurrogate_ = 0;
  HWND tooltip_ = nullptr;
  std::wstring tooltipText_;
  ui::ElementId tooltipFor_ = 0;
  std::string exported_;
};

// The font family the program draws with: the requested one, else a family that is
// installed and has Chinese characters.
std::wstring resolveFontFamily(const std::string& requested);

}  // namespace scrollcap::win
