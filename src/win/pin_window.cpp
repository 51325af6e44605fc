#include "win/pin_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "core/pin/pin_view.h"
#include "win/accessible_object.h"
#include "win/dpi.h"
#include "win/gdi_capture.h"
#include "win/modal_window.h"
#include "win/overlay_surface.h"
#include "win/screen_procs.h"
#include "win/win_string.h"

namespace scrollcap::win {

struct pinWindow {
  PinBoard* board = nullptr;
  HWND window = nullptr;
  int number = 0;
  capturedPicture picture;
  pin::pinView view;
  Rect area;       // the picture's pixels on the screen; the frame and the shadow lie around it
  pin::pinCorner corner;  // the area's corner as the zoom left it, before rounding
  int shadow = 0;  // its width, in the pixels of the monitor the pin was made on
  bool showZoom = false;  // the zoom shown for a moment after it changed
  std::unique_ptr<overlaySurface> surface;
  // What a screen reader hears: its title, and its size, zoom and opacity.
  std::unique_ptr<windowReader> reader;
};

namespace {

constexpr wchar_t pinClass[] = L"ScrollcapPin";
constexpr std::uint32_t frameColour = 0xFF1E88E5;
constexpr UINT_PTR zoomTimer = 1;
constexpr UINT zoomShownMs = 1200;

// The window around the picture: its frame, then its shadow.
Rect outer(const pinWindow& p) {
  const int m = pin::frameWidth + p.shadow;
  return {p.area.x0 - m, p.area.y0 - m, p.area.x1 + m, p.area.y1 + m};
}

std::string percent(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(std::lround(value * 100)));
  return text;
}

void describe(pinWindow& p) {
  const Point shown = p.view.shown();
  if (!p.reader) return;
  p.reader->describe(std::to_string(p.view.picture.x) + " × " + std::to_string(p.view.picture.y) +
                                            " 像素，显示为 " + std::to_string(shown.x) + " × " +
                                            std::to_string(shown.y) + "，缩放 " + percent(p.view.zoom) +
                                            "，不透明度 " + percent(p.view.opacity));
}

// Draws the pin at its area and zoom; false (and nothing changed on the screen) when its
// pixels cannot be had.
bool show(pinWindow& p) {
  const Rect window = outer(p);
  if (!p.surface || p.surface->size.x != window.width() || p.surface->size.y != window.height()) {
    auto made = newOverlaySurface(window.width(), window.height());
    if (!made) return false;
    p.surface = std::move(*made);
  }
  const int m = p.shadow;
  const Rect framed = Rect::fromSize(m, m, window.width() - 2 * m, window.height() - 2 * m);
  pin::paintShadow(p.surface->pixels, framed, m);
  pin::paintPin(p.picture.image, p.view, p.surface->pixels, frameColour, {m, m});
  if (p.showZoom) {
    // The zoom, in the picture's top left corner while the wheel turns.
    const int dpi = static_cast<int>(windowDpi(p.window));
    const int textHeight = 13 * dpi / 96, pad = 6 * dpi / 96;
    const Rect label = Rect::fromSize(framed.x0 + pin::frameWidth + pad, framed.y0 + pin::frameWidth + pad,
                                      textHeight * 4, textHeight + pad)
                           .intersect(framed);
    p.surface->fillRounded(label, 4 * dpi / 96, 0xFF303030);
    p.surface->centerText(percent(p.view.zoom), {label.x0, label.y0 + pad / 2, label.x1, label.y1}, textHeight, 600,
                          RGB(255, 255, 255));
  }
  POINT destination{window.x0, window.y0};
  SIZE size{window.width(), window.height()};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::lround(p.view.opacity * 255)), AC_SRC_ALPHA};
  if (!procs().updateLayered(p.window, nullptr, &destination, &size, p.surface->dc, &source, 0, &blend, ULW_ALPHA))
    return false;
  describe(p);
  return true;
}

// The picture's area where the window is now (it may have been dragged).
Rect currentArea(const pinWindow& p) {
  RECT r{};
  GetWindowRect(p.window, &r);
  const int m = pin::frameWidth + p.shadow;
  return {r.left + m, r.top + m, r.right - m, r.bottom - m};
}

void zoom(pinWindow& p, int notches, Point pointer) {
  const pin::pinView before = p.view;
  if (!p.view.zoomBy(notches)) return;
  const Rect old = p.area;
  const pin::pinCorner oldCorner = p.corner;
  // Dragged since the last notch: the zoom goes on from where it is now.
  const Rect now = currentArea(p);
  if (std::lround(p.corner.x) != now.x0 || std::lround(p.corner.y) != now.y0) p.corner = {double(now.x0), double(now.y0)};
  p.corner = pin::zoomedAbout(p.corner, pointer, before.zoom, p.view.zoom);
  p.area = Rect::fromSize(static_cast<int>(std::lround(p.corner.x)), static_cast<int>(std::lround(p.corner.y)),
                          p.view.shown().x, p.view.shown().y);
  const bool wasShowingZoom = p.showZoom;
  p.showZoom = true;
  if (!show(p)) {
    // Too large to be had: it stays as it was.
    p.view = before, p.area = old, p.corner = oldCorner, p.showZoom = wasShowingZoom;
    return;
  }
  SetTimer(p.window, zoomTimer, zoomShownMs, nullptr);
}

// The picture shown anew from its top left corner, after a turn, a flip or a new zoom;
// false when it could not be.
bool refresh(pinWindow& p) {
  const Rect now = currentArea(p);
  p.area = Rect::fromSize(now.x0, now.y0, p.view.shown().x, p.view.shown().y);
  p.corner = {double(now.x0), double(now.y0)};
  return show(p);
}

void ask(pinWindow& p, app::pinAction action) {
  if (!p.board->onRequest) return;
  app::pinRequest request{action, p.number, {}, currentArea(p)};
  try {
    request.picture.image = pin::orientedPicture(p.picture.image, p.view);
  } catch (const std::bad_alloc&) {
    return;  // no memory for a copy of it: nothing to hand on
  }
  request.picture.dpi = static_cast<int>(windowDpi(p.window));
  p.board->onRequest(std::move(request));
}

// The menu at `at` (screen pixels); its choice done once it has closed.
void showMenu(pinWindow& p, POINT at) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const auto add = [&](pinMenuItem id, const char* label) {
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), winString(label).c_str());
  };
  add(pinMenuItem::copy, "复制\tCtrl+C");
  add(pinMenuItem::save, "保存\tCtrl+S");
  add(pinMenuItem::annotate, "标注");
  add(pinMenuItem::actualSize, "原始大小");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(pinMenuItem::close, "关闭\tEsc");
  add(pinMenuItem::closeAll, "关闭全部贴图");
  SetForegroundWindow(p.window);  // so that a click elsewhere or Esc dismisses the menu
  const HWND window = p.window;
  PinBoard* board = p.board;
  const auto chosen = static_cast<pinMenuItem>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window, nullptr));
  DestroyMenu(menu);
  if (!IsWindow(window)) return;  // closed meanwhile, by the program's tray
  switch (chosen) {
    case pinMenuItem::copy: ask(p, app::pinAction::copy); break;
    case pinMenuItem::save: ask(p, app::pinAction::save); break;
    case pinMenuItem::annotate: ask(p, app::pinAction::annotate); break;
    case pinMenuItem::actualSize: {
      const double was = p.view.zoom;
      p.view.zoom = 1;
      if (!refresh(p)) p.view.zoom = was, (void)refresh(p);
      break;
    }
    case pinMenuItem::close: DestroyWindow(window); break;
    case pinMenuItem::closeAll: board->closeAll(); break;
    default: break;
  }
}

// The menu from the keyboard: at the picture's top left corner.
void showMenuFromKeyboard(pinWindow& p) {
  const Rect a = currentArea(p);
  showMenu(p, {a.x0 + 8, a.y0 + 8});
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
    case WM_NCRBUTTONDOWN: return 0;  // no system menu
    case WM_NCRBUTTONUP: showMenu(*p, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
    case WM_CONTEXTMENU:
      if (lp == -1) showMenuFromKeyboard(*p);
      else showMenu(*p, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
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
    case WM_TIMER:
      if (wp == zoomTimer) {
        KillTimer(window, zoomTimer);
        p->showZoom = false;
        (void)show(*p);
        return 0;
      }
      break;
    case WM_SYSKEYDOWN:
      if (wp == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
        showMenuFromKeyboard(*p);
        return 0;
      }
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // The menu opened as the key went down; the system's own on its release would be a
      // second one.
      if (wp == VK_APPS || wp == VK_F10) return 0;
      break;
    case WM_KEYDOWN: {
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      switch (wp) {
        case VK_ESCAPE: DestroyWindow(window); return 0;
        case VK_APPS: showMenuFromKeyboard(*p); return 0;
        case VK_F10:
          if (GetKeyState(VK_SHIFT) < 0) showMenuFromKeyboard(*p);
          return 0;
        case '1': p->view.turn(-1); (void)refresh(*p); return 0;
        case '2': p->view.turn(1); (void)refresh(*p); return 0;
        case '3': p->view.mirrored = !p->view.mirrored; (void)refresh(*p); return 0;
        case '4': p->view.flipped = !p->view.flipped; (void)refresh(*p); return 0;
        case 'C':
          if (ctrl) ask(*p, app::pinAction::copy);
          return 0;
        case 'S':
          if (ctrl) ask(*p, app::pinAction::save);
          return 0;
        default: break;
      }
      break;
    }
    case WM_GETOBJECT:
      if (p->reader && p->reader->link) {
        if (const LRESULT r = answerGetObject(p->reader->link, wp, lp)) return r;
      }
      break;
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

Rect PinBoard::pictureArea(HWND window) const {
  for (const auto& p : pins_)
    if (p->window == window) return currentArea(*p);
  return {};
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
  p->corner = {double(start.area.x0), double(start.area.y0)};
  p->shadow = static_cast<int>(8 * monitorDpiAt(at.x, at.y) / 96);
  p->number = ++made_;

  const Rect window = outer(*p);
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, pinClass,
                              winString(pinTitle(p->number)).c_str(), WS_POPUP, window.x0, window.y0, window.width(),
                              window.height(), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return fail(Error::wrap("无法贴图: %w", Error(systemMessage(GetLastError()), errorKind::system)));
  p->window = hwnd;
  p->reader = std::make_unique<windowReader>(pinTitle(p->number), true);
  p->reader->attach(hwnd);
  pinWindow* raw = p.get();
  pins_.push_back(std::move(p));
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(raw));
  if (!show(*raw)) {
    DestroyWindow(hwnd);
    return fail("图片太大，无法贴图");
  }
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  return hwnd;
}

Status PinBoard::replace(int number, const capturedPicture& picture) {
  for (const auto& p : pins_) {
    if (p->number != number) continue;
    if (picture.image.empty()) return fail("没有可贴的图片");
    const capturedPicture was = std::exchange(p->picture, picture);
    const pin::pinView before = p->view;
    const Rect area = p->area;
    p->view = {.picture = {picture.image.width(), picture.image.height()}, .opacity = before.opacity};
    if (refresh(*p)) return {};
    // Too large to be shown: the pin stays as it was.
    p->picture = was, p->view = before, p->area = area;
    (void)show(*p);
    return fail("图片太大，无法贴图");
  }
  return fail("贴图已关闭");
}

}  // namespace scrollcap::win
