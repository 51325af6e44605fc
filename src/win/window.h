/*
 * Wraps one HWND as an app::Window whose messages are forwarded to handle(). The object can
 * outlast its window: after closing, hwnd_ is null and calls such as show() have no effect.
 */
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "app/shell.h"
#include "win/handle.h"
#include "win/ui_host.h"

namespace scrollcap::win {

// A top-level window made from app::WindowOptions; a toolkit host draws its content.
class Win32Window final : public app::Window {
 public:
  static Result<std::shared_ptr<Win32Window>> create(const app::WindowOptions& options);
  ~Win32Window() override;

  void show() override;
  void hide() override;
  void focus() override;
  void center() override;
  bool isVisible() const override;
  app::Bounds bounds() const override;
  void setPosition(int x, int y) override;
  void setIcon(std::span<const std::uint8_t> png) override;
  void redraw() override;
  // The handler returns true to prevent closing. Each of these setters replaces the earlier
  // handler.
  void onClose(std::function<bool()> handler) override { close_ = std::move(handler); }
  void onBlur(std::function<void()> handler) override { blur_ = std::move(handler); }
  void onHide(std::function<void()> handler) override { hide_ = std::move(handler); }

  // Null once the window has closed.
  HWND hwnd() const { return hwnd_; }
  // Null if the options had no view or the host could not be created.
  UiHost* content() const { return host_.get(); }

 private:
  Win32Window() = default;
  friend LRESULT CALLBACK forwardToOwner<Win32Window>(HWND, UINT, WPARAM, LPARAM);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  SIZE minLogical_{};  // 96-DPI pixels
  // Owned here because the window only refers to them.
  unique_icon bigIcon_, smallIcon_;
  std::function<bool()> close_;
  std::function<void()> blur_, hide_;
  std::unique_ptr<UiHost> host_;
};

}  // namespace scrollcap::win
