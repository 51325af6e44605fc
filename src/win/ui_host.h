#pragma once
// Hosts a toolkit window in a Win32 window: mouse, keyboard, wheel and input-method
// messages become toolkit events, hovered elements get their tooltips, and frames are
// painted by the Direct2D renderer, scaled by the window's DPI.
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "ui/window.h"
#include "ui/accessible.h"
#include "win/accessible_object.h"
#include "win/d2d_renderer.h"
#include "win/handle.h"
#include "win/text_measure.h"

namespace scrollcap::win {

class UiHost final : public ui::Platform, private accessibleSource {
 public:
  [[nodiscard]] static Result<std::unique_ptr<UiHost>> create(HWND hwnd, ui::Window::View view);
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
  UiHost(HWND hwnd, ui::Window::View view, DirectWriteText& text, std::unique_ptr<Direct2DRenderer> renderer);
  void paint();
  void resize();
  bool send(const ui::Event& event);
  ui::PointF logical(LPARAM lp) const;
  void updateTooltip();
  void placeCompositionWindow();
  // Readers are told what changed since they last heard.
  void announceFrame();

  // accessibleSource
  const std::vector<ui::AccessibleNode>& accessibleNodes() override;
  RECT screenRect(const ui::AccessibleNode& node) override;
  bool hasFocus() override;
  bool defaultAction(const ui::AccessibleNode& node) override;
  bool takeFocus(const ui::AccessibleNode& node) override;

  HWND hwnd_;
  std::unique_ptr<Direct2DRenderer> renderer_;
  std::unique_ptr<ui::Window> window_;
  UINT dpi_ = 96;  // the window's: the system's at first, then what WM_DPICHANGED says
  float scale_ = 1;
  std::atomic<bool> dirty_{true};
  bool tracking_ = false;
  bool sysKeyConsumed_ = false;
  wchar_t highSurrogate_ = 0;
  unique_window tooltip_;
  std::wstring tooltipText_;
  ui::ElementId tooltipFor_ = 0;
  std::shared_ptr<accessibleLink> accessible_;
  std::vector<ui::AccessibleNode> nodes_;      // of frame nodesFrame_
  std::vector<ui::AccessibleNode> announced_;  // what readers were last told
  std::uint64_t nodesFrame_ = 0;
  std::uint64_t announcedFrame_ = 0;                    // the frame of announced_; 0: none
  std::vector<std::pair<ui::ElementId, int>> actions_;  // default actions waiting to run
};

}  // namespace scrollcap::win
