/*
 * Feeds one window's Win32 messages to a toolkit window and copies its frames back to the screen.
 * Control enters through handle(): a value ends the message there, nullopt leaves it to the
 * caller's window procedure, even where a case has already acted on it. Input passes through
 * send(), which invalidates, refreshes the tooltip and reports new frames to accessibility
 * readers; drawing waits for WM_PAINT. The toolkit measures in logical units, and scale_ converts
 * them to and from pixels. dirty_ marks a view that must be built before it is painted or read.
 */
#include "win/ui_host.h"

#include <commctrl.h>
#include <imm.h>
#include <windowsx.h>

#include <cmath>

#include "win/clipboard.h"
#include "win/dpi.h"
#include "win/modal_window.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

// A reader's default action, run from the message loop after its call has returned.
constexpr UINT accessibleActionMessage = WM_APP + 16;

ui::Color sysColor(int index) {
  const COLORREF c = GetSysColor(index);
  return {GetRValue(c), GetGValue(c), GetBValue(c), 0xff};
}

// The user's high-contrast colours while Windows asks for high contrast.
std::optional<ui::SystemColors> highContrastColors() {
  // The call reads the structure's size from its first field, so it is filled in beforehand.
  HIGHCONTRASTW hc{sizeof hc};
  if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) || !(hc.dwFlags & HCF_HIGHCONTRASTON))
    return std::nullopt;
  return ui::SystemColors{sysColor(COLOR_WINDOW),        sysColor(COLOR_WINDOWTEXT), sysColor(COLOR_HIGHLIGHT),
                          sysColor(COLOR_HIGHLIGHTTEXT), sysColor(COLOR_BTNFACE),    sysColor(COLOR_BTNTEXT),
                          sysColor(COLOR_GRAYTEXT)};
}

// GetKeyState gives the state as of the message being handled, not of the physical key now, so
// modifiers match the event they go with. A held key sets the high bit, which makes the result
// negative.
unsigned heldModifiers() {
  unsigned m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= modShift;
  if (GetKeyState(VK_CONTROL) < 0) m |= modCtrl;
  if (GetKeyState(VK_MENU) < 0) m |= modAlt;
  if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) m |= modWin;
  return m;
}

}  // namespace

// dpi_ and scale_ still have their defaults here; create() sets them and does the first layout.
UiHost::UiHost(HWND hwnd, ui::Window::View view, DirectWriteText& text, std::unique_ptr<Direct2DRenderer> renderer)
    : hwnd_(hwnd),
      renderer_(std::move(renderer)),
      window_(std::make_unique<ui::Window>(std::move(view), text, this)),
      accessible_(std::make_shared<accessibleLink>(hwnd, static_cast<accessibleSource*>(this))) {}

// The link is shared and was given a raw pointer to this host, so it is detached before the
// members go.
UiHost::~UiHost() { accessible_->detach(); }

// Builds a pending view first, so a reader gets the current state even before the next paint. The
// list is kept until the frame number changes; the returned reference is to that cache, and a
// later call may replace its contents.
const std::vector<ui::AccessibleNode>& UiHost::accessibleNodes() {
  if (dirty_.exchange(false)) window_->build();
  if (nodesFrame_ != window_->frames() || nodes_.empty()) {
    wchar_t title[256] = L"";
    GetWindowTextW(hwnd_, title, 256);
    nodes_ = ui::accessibleNodes(window_->root(), utf8String(title));
    nodesFrame_ = window_->frames();
  }
  return nodes_;
}

// Edges are rounded, not widths, so nodes that touch still share an edge. With the client origin
// at 100, scale 1.5 and a node from 11 to 21, the sides are 100 + 17 = 117 and 100 + 32 = 132.
RECT UiHost::screenRect(const ui::AccessibleNode& node) {
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  const ui::RectF& r = node.rect;
  return {origin.x + static_cast<LONG>(std::lround(r.x * scale_)),
          origin.y + static_cast<LONG>(std::lround(r.y * scale_)),
          origin.x + static_cast<LONG>(std::lround(r.right() * scale_)),
          origin.y + static_cast<LONG>(std::lround(r.bottom() * scale_))};
}

bool UiHost::hasFocus() { return windowHasFocus(hwnd_); }

// True means queued, not done: the action runs when the posted message arrives. One message drains
// the whole queue, so a later one may find it empty.
bool UiHost::defaultAction(const ui::AccessibleNode& node) {
  if (node.defaultAction.empty()) return false;
  actions_.emplace_back(node.element, node.option);
  PostMessageW(hwnd_, accessibleActionMessage, 0, 0);
  return true;
}

// The toolkit's focus moves in any case, but the Win32 focus is set only if this is already the
// foreground window.
bool UiHost::takeFocus(const ui::AccessibleNode& node) {
  if (!window_->focusElement(node.element)) return false;
  if (GetForegroundWindow() == hwnd_) SetFocus(hwnd_);
  InvalidateRect(hwnd_, nullptr, FALSE);
  announceFrame();
  return true;
}

void UiHost::announceFrame() {
  if (!IsWindowVisible(hwnd_)) {
    announced_.clear();  // shown again, everything is new to a reader
    announcedFrame_ = 0;
    return;
  }
  // This may build a frame and so change nodesFrame_; it has to come before the comparison.
  const std::vector<ui::AccessibleNode>& now = accessibleNodes();
  // Most input (a pointer moving within a control) builds no new frame: nothing to tell.
  if (nodesFrame_ == announcedFrame_) return;
  // announced_ is still the previous list here, which the new one is compared with; it is replaced
  // only afterwards.
  announceChanges(*accessible_, announced_, now, hasFocus());
  announced_ = now;
  announcedFrame_ = nodesFrame_;
}

Result<std::unique_ptr<UiHost>> UiHost::create(HWND hwnd, ui::Window::View view) {
  auto text = DirectWriteText::shared();
  if (!text) return failed(text);
  auto renderer = Direct2DRenderer::create(**text);
  if (!renderer) return failed(renderer);
  std::unique_ptr<UiHost> host(new UiHost(hwnd, std::move(view), **text, std::move(*renderer)));
  // Without the tooltip control (InitCommonControlsEx failing, or the window refused) the
  // tips are simply not shown.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  host->tooltip_.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                       0, 0, 0, 0, hwnd, nullptr, GetModuleHandleW(nullptr), nullptr));
  // The DPI must be known before resize(), which derives scale_ from it.
  host->dpi_ = windowDpi(hwnd);
  host->window_->setSystemColors(highContrastColors());
  host->resize();
  return host;
}

void UiHost::requestRedraw() {
  // Set before invalidating: a WM_PAINT that ran in between would otherwise draw the old view,
  // with no further paint to follow.
  dirty_ = true;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// At 144 DPI the scale is 1.5, and a client area of 1200 x 900 pixels is laid out as 800 x 600
// units. Clearing dirty_ keeps the next paint() from building again.
void UiHost::resize() {
  scale_ = static_cast<float>(dpi_) / 96.f;
  RECT r{};
  GetClientRect(hwnd_, &r);
  window_->resize({static_cast<float>(r.right) / scale_, static_cast<float>(r.bottom) / scale_});
  dirty_ = false;
}

// The coordinates are read as signed: with the mouse captured the pointer may be left of or above
// the client area, giving negative values.
ui::PointF UiHost::logical(LPARAM lp) const {
  return {static_cast<float>(GET_X_LPARAM(lp)) / scale_, static_cast<float>(GET_Y_LPARAM(lp)) / scale_};
}

// The tooltip and readers are served after the event, because handling it can change the hovered
// element and the frame.
bool UiHost::send(const ui::Event& event) {
  const bool repaint = window_->handle(event);
  if (repaint) InvalidateRect(hwnd_, nullptr, FALSE);
  updateTooltip();
  announceFrame();
  return repaint;
}

void UiHost::updateTooltip() {
  if (!tooltip_) return;
  const ui::Element* e = window_->hovered();
  // 0 stands for no tip, whether nothing is hovered or the element has no tooltip text.
  const ui::ElementId id = e && !e->style.tooltip.empty() ? e->id : 0;
  const std::wstring text = e ? winString(e->style.tooltip) : std::wstring();
  if (id == tooltipFor_ && text == tooltipText_) return;
  TTTOOLINFOW info{sizeof info};
  info.hwnd = hwnd_;
  info.uId = 1;
  // A single tool with id 1 is reused: the old one is removed before another element's is added,
  // or removed for good when there is no tip.
  SendMessageW(tooltip_.get(), TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
  tooltipFor_ = id;
  tooltipText_ = text;
  if (!id) return;
  // The control subclasses the window to see its mouse messages, so none need relaying apart from
  // the one below.
  info.uFlags = TTF_SUBCLASS;
  info.rect = {static_cast<LONG>(e->rect.x * scale_), static_cast<LONG>(e->rect.y * scale_),
               static_cast<LONG>(e->rect.right() * scale_), static_cast<LONG>(e->rect.bottom() * scale_)};
  info.lpszText = tooltipText_.data();
  SendMessageW(tooltip_.get(), TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
  // The move that entered the element came before the tool existed: hand it over, so the
  // tip shows even when the pointer rests right after entering.
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(hwnd_, &cursor);
  MSG move{hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(cursor.x, cursor.y), GetMessageTime(), {}};
  SendMessageW(tooltip_.get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
}

// Puts the input method's window at the caret, in client pixels. Without a caret its position is
// left alone. A context obtained here must be released again.
void UiHost::placeCompositionWindow() {
  const auto caret = window_->caretRect();
  if (!caret) return;
  if (HIMC imc = ImmGetContext(hwnd_)) {
    COMPOSITIONFORM form{CFS_POINT, {static_cast<LONG>(caret->x * scale_), static_cast<LONG>(caret->y * scale_)}, {}};
    ImmSetCompositionWindow(imc, &form);
    ImmReleaseContext(hwnd_, imc);
  }
}

void UiHost::paint() {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region. It is called even when nothing can be drawn, or
  // WM_PAINT would keep coming.
  HDC target = BeginPaint(hwnd_, &ps);
  RECT client{};
  GetClientRect(hwnd_, &client);
  if (dirty_.exchange(false)) window_->build();
  // An empty client area, as in a minimised window, has no surface to draw on. 96 times the scale
  // gives the renderer its DPI, for example 144 at 1.5.
  if (client.right > 0 && client.bottom > 0 && renderer_->prepare({client.right, client.bottom}, 96.f * scale_)) {
    const auto commands = window_->paint();
    renderer_->draw(commands, window_->theme().background);
    BitBlt(target, 0, 0, client.right, client.bottom, renderer_->surface(), 0, 0, SRCCOPY);
  }
  EndPaint(hwnd_, &ps);
  announceFrame();
}

std::optional<LRESULT> UiHost::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint(); return 0;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      // High contrast turned on or off, or its colours changed.
      window_->setSystemColors(highContrastColors());
      requestRedraw();
      return std::nullopt;
    case WM_GETOBJECT:
      // Zero means the request was not answered here and goes on to default handling.
      if (const LRESULT r = answerGetObject(accessible_, wp, lp)) return r;
      return std::nullopt;
    case accessibleActionMessage: {
      // The queue is emptied before the loop, so an action queued while these run goes into a
      // fresh list and does not disturb the iteration.
      for (auto [element, option] : std::exchange(actions_, {})) window_->invoke(element, option);
      InvalidateRect(hwnd_, nullptr, FALSE);
      updateTooltip();
      announceFrame();
      return 0;
    }
    case WM_SETFOCUS:
      // The system announces the window; the control inside it that has the focus is ours.
      for (const ui::AccessibleNode& n : accessibleNodes())
        if (n.focused) announce(*accessible_, EVENT_OBJECT_FOCUS, n.key);
      return std::nullopt;
    // Claims the background as erased: paint() copies the whole client area, and erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      resize();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return std::nullopt;
    case WM_DPICHANGED:
      // Moved to a monitor of another DPI: fonts and sizes follow at once; the window
      // procedure then applies the suggested rectangle, and WM_SIZE lays out again.
      dpi_ = LOWORD(wp);
      resize();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return std::nullopt;
    case WM_MOUSEMOVE:
      if (!tracking_) {
        // Tracking ends with each WM_MOUSELEAVE, so it is requested again on the next move. A
        // failed request leaves tracking_ false and is retried likewise.
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
        tracking_ = TrackMouseEvent(&t);
      }
      send({.kind = ui::EventKind::pointerMove, .position = logical(lp)});
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      send({.kind = ui::EventKind::pointerLeave});
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      // Capture keeps moves and the release coming here when a drag leaves the window.
      SetCapture(hwnd_);
      send({.kind = ui::EventKind::pointerDown, .position = logical(lp), .modifiers = heldModifiers()});
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd_) ReleaseCapture();
      send({.kind = ui::EventKind::pointerUp, .position = logical(lp), .modifiers = heldModifiers()});
      return 0;
    case WM_MOUSEWHEEL: {
      // Unlike the other mouse messages, the wheel reports screen coordinates. A full notch is
      // 120, so a fine wheel's delta of 60 becomes 0.5 notches.
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd_, &p);
      send({.kind = ui::EventKind::wheel,
            .position = {static_cast<float>(p.x) / scale_, static_cast<float>(p.y) / scale_},
            .wheelNotches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA});
      return 0;
    }
    case WM_SETCURSOR:
      // Only the client area is ours; borders and caption get their cursors from default handling.
      if (LOWORD(lp) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd_, &p);
        const bool text = window_->textCursorAt({static_cast<float>(p.x) / scale_, static_cast<float>(p.y) / scale_});
        SetCursor(LoadCursorW(nullptr, text ? IDC_IBEAM : IDC_ARROW));
        return TRUE;
      }
      return std::nullopt;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Bit 30 says the key was already down before this message, which marks auto-repeat.
      send({.kind = ui::EventKind::keyDown,
            .key = static_cast<unsigned>(wp),
            .modifiers = heldModifiers(),
            .repeat = (lp & (1 << 30)) != 0});
      if (msg == WM_KEYDOWN) return 0;
      // System keys (Alt combinations, F10) keep their meaning unless an element used them.
      sysKeyConsumed_ = window_->keyConsumed();
      return sysKeyConsumed_ ? std::optional<LRESULT>(0) : std::nullopt;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      send({.kind = ui::EventKind::keyUp, .key = static_cast<unsigned>(wp), .modifiers = heldModifiers()});
      if (msg == WM_SYSKEYUP && sysKeyConsumed_) return 0;  // no menu mode after a used Alt
      return msg == WM_KEYUP ? std::optional<LRESULT>(0) : std::nullopt;
    case WM_SYSCHAR:
      if (sysKeyConsumed_) return 0;  // no beep for a used Alt combination
      return std::nullopt;
    case WM_CHAR: {
      const auto unit = static_cast<wchar_t>(wp);
      // Characters beyond U+FFFF come as two messages: U+1F600 arrives as D83D, kept here, then
      // DE00, which completes it. A low half with no stored high half is dropped, and an ordinary
      // character discards a stored one.
      if (IS_HIGH_SURROGATE(unit)) {
        highSurrogate_ = unit;
        return 0;
      }
      std::wstring w;
      if (IS_LOW_SURROGATE(unit)) {
        if (!highSurrogate_) return 0;
        w = {std::exchange(highSurrogate_, 0), unit};
      } else {
        highSurrogate_ = 0;
        if (unit < 0x20 || unit == 0x7F) return 0;  // keys, handled as key presses
        w = {unit};
      }
      send({.kind = ui::EventKind::text, .text = utf8String(w)});
      return 0;
    }
    case WM_IME_STARTCOMPOSITION: placeCompositionWindow(); return std::nullopt;
    case WM_IME_COMPOSITION:
      if (lp & GCS_RESULTSTR) {
        if (const std::wstring w = committedText(hwnd_); !w.empty())
          send({.kind = ui::EventKind::text, .text = utf8String(w)});
        // Handled whole: no WM_IME_CHAR/WM_CHAR copies of the same characters.
        if (!(lp & (GCS_COMPSTR | GCS_COMPATTR))) return 0;
      }
      placeCompositionWindow();
      return std::nullopt;
  }
  return std::nullopt;
}

std::string UiHost::clipboardText() { return readClipboardText(hwnd_); }

void UiHost::setClipboardText(const std::string& text) { writeClipboardText(hwnd_, text); }

}  // namespace scrollcap::win
