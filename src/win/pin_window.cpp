#include "win/pin_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "core/pin/pin_view.h"
#include "win/clipboard.h"
#include "win/gdi_capture.h"
#include "win/modal_window.h"
#include "win/overlay_surface.h"
#include "win/screen_procs.h"
#include "win/win_string.h"

namespace scrollcap::win {

struct pinWindow {
  PinBoard* board = nullptr;
  HWND window = nullptr;
  capturedPicture picture;
  pin::pinView view;
  Rect area;  // the picture's pixels on the screen; the frame lies around it
  std::unique_ptr<overlaySurface> surface;
};

namespace {

constexpr wchar_t pinClass[] = L"ScrollcapPin";
constexpr std::uint32_t frameColour = 0xFF1E88E5;

Rect withFrame(Rect area) {
  return {area.x0 - pin::frameWidth, area.y0 - pin::frameWidth, area.x1 + pin::frameWidth, area.y1 + pin::frameWidth};
}

// Draws the pin at its area and zoom; false (and nothing changed on the screen) when its
// pixels cannot be had.
bool show(pinWindow& p) {
  const Rect framed = withFrame(p.area);
  if (!p.surface || p.surface->size.x != framed.width() || p.surface->size.y != framed.height()) {
    auto made = newOverlaySurface(framed.width(), framed.height());
    if (!made) return false;
    p.surface = std::move(*made);
  }
  pin::paintPin(p.picture.image, p.view, p.surface->pixels, frameColour);
  POINT destination{framed.x0, framed.y0};
  SIZE size{framed.width(), framed.height()};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::lround(p.view.opacity * 255)), AC_SRC_ALPHA};
  return procs().updateLayered(p.window, nullptr, &destination, &size, p.surface->dc, &source, 0, &blend, ULW_ALPHA);
}

// The picture's area where the window is now (it may have been dragged).
Rect currentArea(const pinWindow& p) {
  RECT r{};
  GetWindowRect(p.window, &r);
  return {r.left + pin::frameWidth, r.top + pin::frameWidth, r.right - pin::frameWidth, r.bottom - pin::frameWidth};
}

void zoom(pinWindow& p, int notches, Point pointer) {
  const pin::pinView before = p.view;
  if (!p.view.zoomBy(notches)) return;
  const Rect was = currentArea(p);
  const Rect area = pin::zoomedAbout(was, pointer, before.shown(), p.view.shown());
  const Rect old = p.area;
  p.area = area;
  if (!show(p)) p.view = before, p.area = old;  // too large to be had: it stays as it was
}

void refresh(pinWindow& p) {
  p.area = Rect::fromSize(currentArea(p).x0, currentArea(p).y0, p.view.shown().x, p.view.shown().y);
  (void)show(p);
}

void copy(pinWindow& p) {
  auto prepared = prepareClipboardImage(p.picture.image, p.picture.png);
  Status put = prepared ? putOnClipboard(std::move(*prepared)) : Status(failed(prepared));
  if (!put && p.board->onFailure) p.board->onFailure(put.error());
}

}  // namespace

std::string pinTitle(int number) { return "贴图 " + std::to_string(number); }

LRESULT CALLBACK pinMessage(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  auto* p = reinterpret_cast<pinWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!p) return DefWindowProcW(window, message, wp, lp);
  switch (message) {
    case WM_NCHITTEST: return HTCAPTION;  // a drag anywhere moves it
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDBLCLK: DestroyWindow(window); return 0;
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_CONTEXTMENU: return 0;  // never closes it, and no system menu
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      if (notches == 0) return 0;
      if (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) {
        if (p->view.fadeBy(notches)) (void)show(*p);
      } else {
        zoom(*p, notches, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      }
      return 0;
    }
    case WM_KEYDOWN: {
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      switch (wp) {
        case VK_ESCAPE: DestroyWindow(window); return 0;
        case '1': p->view.turn(-1); refresh(*p); return 0;
        case '2': p->view.turn(1); refresh(*p); return 0;
        case '3': p->view.mirrored = !p->view.mirrored; refresh(*p); return 0;
        case '4': p->view.flipped = !p->view.flipped; refresh(*p); return 0;
        case 'C':
          if (ctrl) copy(*p);
          return 0;
        default: break;
      }
      break;
    }
    case WM_NCDESTROY: {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      p->board->forget(p);  // the pin and its pixels are gone
      return DefWindowProcW(window, message, wp, lp);
    }
    default: break;
  }
  return DefWindowProcW(window, message, wp, lp);
}

PinBoard::PinBoard() = default;
PinBoard::~PinBoard() { closeAll(); }

std::vector<HWND> PinBoard::windows() const {
  std::vector<HWND> out;
  for (const auto& p : pins_) out.push_back(p->window);
  return out;
}

void PinBoard::forget(pinWindow* pin) {
  pins_.remove_if([pin](const std::unique_ptr<pinWindow>& p) { return p.get() == pin; });
}

void PinBoard::closeAll() {
  for (HWND w : windows()) DestroyWindow(w);
}

Result<HWND> PinBoard::pin(const capturedPicture& picture, POINT pointer) {
  if (picture.image.empty()) return fail("没有可贴的图片");
  if (auto registered = registerWindowClass(pinClass, pinMessage, IDC_SIZEALL, CS_DBLCLKS, "无法贴图: %w"); !registered)
    return failed(registered);

  auto p = std::make_unique<pinWindow>();
  p->board = this;
  p->picture = picture;  // each pin holds its own pixels
  const Point size{picture.image.width(), picture.image.height()};
  const Point at = picture.place.empty() ? Point{pointer.x, pointer.y}
                                         : Point{(picture.place.x0 + picture.place.x1) / 2,
                                                 (picture.place.y0 + picture.place.y1) / 2};
  const pin::pinStart start = pin::placePin(size, picture.place, {pointer.x, pointer.y}, monitorWorkArea(at, virtualScreen()));
  p->view.picture = size;
  p->view.zoom = start.zoom;
  p->area = start.area;
  auto surface = newOverlaySurface(withFrame(p->area).width(), withFrame(p->area).height());
  if (!surface) return fail(Error::wrap("图片太大，无法贴图: %w", surface.error()));
  p->surface = std::move(*surface);

  const Rect framed = withFrame(p->area);
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, pinClass,
                                winString(pinTitle(++made_)).c_str(), WS_POPUP, framed.x0, framed.y0, framed.width(),
                                framed.height(), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return fail(Error::wrap("无法贴图: %w", Error(systemMessage(GetLastError()), errorKind::system)));
  p->window = window;
  pinWindow* raw = p.get();
  pins_.push_back(std::move(p));
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(raw));
  if (!show(*raw)) {
    const Error err("无法显示贴图", errorKind::system);
    DestroyWindow(window);
    return fail(err);
  }
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  return window;
}

}  // namespace scrollcap::win
