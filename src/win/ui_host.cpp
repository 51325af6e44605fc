#include "win/ui_host.h"

#include <commctrl.h>
#include <d2d1.h>
#include <dwrite.h>
#include <imm.h>
#include <windowsx.h>
#include <wrl/client.h>

#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "core/fs/atomic_write.h"

#include "win/dpi.h"
#include "win/handle.h"
#include "win/win_string.h"

using Microsoft::WRL::ComPtr;

namespace scrollcap::win {
namespace {

// Factories shared by every window of the process; used on the UI thread.
struct Factories {
  ComPtr<ID2D1Factory> d2d;
  ComPtr<IDWriteFactory> dwrite;
  ComPtr<IDWriteFontCollection> fonts;
};

Factories& factories() {
  static Factories f = [] {
    Factories made;
    D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), nullptr,
                      reinterpret_cast<void**>(made.d2d.GetAddressOf()));
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(made.dwrite.GetAddressOf()));
    if (made.dwrite) made.dwrite->GetSystemFontCollection(made.fonts.GetAddressOf(), FALSE);
    return made;
  }();
  return f;
}

bool hasFamily(IDWriteFontCollection* fonts, const std::wstring& name) {
  UINT32 index = 0;
  BOOL exists = FALSE;
  return fonts && SUCCEEDED(fonts->FindFamilyName(name.c_str(), &index, &exists)) && exists;
}

std::wstring familyName(IDWriteFontFamily* family) {
  ComPtr<IDWriteLocalizedStrings> names;
  if (FAILED(family->GetFamilyNames(&names))) return {};
  UINT32 index = 0;
  BOOL exists = FALSE;
  names->FindLocaleName(L"en-us", &index, &exists);
  if (!exists) index = 0;
  UINT32 length = 0;
  if (FAILED(names->GetStringLength(index, &length))) return {};
  std::wstring name(length + 1, L'\0');
  if (FAILED(names->GetString(index, name.data(), length + 1))) return {};
  name.resize(length);
  return name;
}

std::wstring findFamily(const std::string& requested) {
  IDWriteFontCollection* fonts = factories().fonts.Get();
  const std::wstring wanted = winString(requested);
  if (!fonts || hasFamily(fonts, wanted)) return wanted;
  // The usual Chinese UI faces first, then any installed family that has Chinese.
  for (const wchar_t* name : {L"Microsoft YaHei UI", L"Microsoft YaHei", L"Noto Sans CJK SC", L"Source Han Sans SC",
                              L"WenQuanYi Micro Hei", L"SimSun", L"Segoe UI"}) {
    if (hasFamily(fonts, name)) {
      if (std::wstring(name) == L"Segoe UI") break;  // no Chinese: only after the scan
      return name;
    }
  }
  std::wstring first;
  for (UINT32 i = 0; i < fonts->GetFontFamilyCount(); ++i) {
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteFont> font;
    if (FAILED(fonts->GetFontFamily(i, &family)) || FAILED(family->GetFont(0, &font))) continue;
    if (first.empty()) first = familyName(family.Get());
    BOOL has = FALSE;
    if (SUCCEEDED(font->HasCharacter(0x622A, &has)) && has) return familyName(family.Get());  // 截
  }
  if (hasFamily(fonts, L"Segoe UI")) return L"Segoe UI";
  return first.empty() ? wanted : first;
}

struct FontKey {
  std::string family;
  float size;
  int weight;
  bool operator==(const FontKey&) const = default;
};
struct FontKeyHash {
  std::size_t operator()(const FontKey& k) const {
    return std::hash<std::string>()(k.family) ^ (std::hash<float>()(k.size) * 31) ^ (static_cast<std::size_t>(k.weight) * 131);
  }
};

// DirectWrite text formats and measurements, cached: layout measures the same short
// texts on every frame.
class DirectWriteText final : public ui::TextMeasurer {
 public:
  IDWriteTextFormat* format(const ui::Font& font) {
    const FontKey key{font.family, font.size, font.weight};
    if (auto it = formats_.find(key); it != formats_.end()) return it->second.Get();
    ComPtr<IDWriteTextFormat> f;
    if (factories().dwrite) {
      factories().dwrite->CreateTextFormat(resolveFontFamily(font.family).c_str(), nullptr,
                                           static_cast<DWRITE_FONT_WEIGHT>(font.weight), DWRITE_FONT_STYLE_NORMAL,
                                           DWRITE_FONT_STRETCH_NORMAL, font.size, L"zh-cn", &f);
    }
    if (f) f->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    return formats_.emplace(key, f).first->second.Get();
  }

  float width(std::string_view text, const ui::Font& font) override {
    if (text.empty()) return 0;
    std::string key = font.family;
    key += '\0';
    key += std::to_string(font.size) + ':' + std::to_string(font.weight) + '\0';
    key += text;
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    const float w = measure(text, font).widthIncludingTrailingWhitespace;
    if (widths_.size() > 8192) widths_.clear();  // texts with paths and times come and go
    widths_.emplace(std::move(key), w);
    return w;
  }

  float lineHeight(const ui::Font& font) override {
    const FontKey key{font.family, font.size, font.weight};
    if (auto it = lineHeights_.find(key); it != lineHeights_.end()) return it->second;
    float h = measure("国Ag", font).height;
    if (h <= 0) h = font.size * 1.3f;
    return lineHeights_.emplace(key, h).first->second;
  }

 private:
  DWRITE_TEXT_METRICS measure(std::string_view text, const ui::Font& font) {
    DWRITE_TEXT_METRICS m{};
    IDWriteTextFormat* f = format(font);
    if (!f) return m;
    const std::wstring w = winString(std::string(text));
    ComPtr<IDWriteTextLayout> layout;
    if (SUCCEEDED(factories().dwrite->CreateTextLayout(w.c_str(), static_cast<UINT32>(w.size()), f, 100000, 100000, &layout)))
      layout->GetMetrics(&m);
    return m;
  }

  std::unordered_map<FontKey, ComPtr<IDWriteTextFormat>, FontKeyHash> formats_;
  std::unordered_map<std::string, float> widths_;
  std::unordered_map<FontKey, float, FontKeyHash> lineHeights_;
};

DirectWriteText& sharedText() {
  static DirectWriteText text;
  return text;
}

D2D1_COLOR_F d2dColor(ui::Color c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }
D2D1_RECT_F d2dRect(ui::RectF r) { return {r.x, r.y, r.right(), r.bottom()}; }

unsigned heldModifiers() {
  unsigned m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= ui::modShift;
  if (GetKeyState(VK_CONTROL) < 0) m |= ui::modCtrl;
  if (GetKeyState(VK_MENU) < 0) m |= ui::modAlt;
  if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) m |= ui::modWin;
  return m;
}

}  // namespace

std::wstring resolveFontFamily(const std::string& requested) {
  static std::unordered_map<std::string, std::wstring> resolved;
  if (auto it = resolved.find(requested); it != resolved.end()) return it->second;
  return resolved.emplace(requested, findFamily(requested)).first->second;
}

// The window's drawing surface: a DIB in a memory DC with a Direct2D target bound to it.
struct UiHost::Graphics {
  ComPtr<ID2D1DCRenderTarget> target;
  ComPtr<ID2D1SolidColorBrush> brush;
  ComPtr<ID2D1StrokeStyle> roundStroke;
  unique_handle<HDC, [](HDC dc) { DeleteDC(dc); }> dc;
  unique_bitmap bitmap;
  HGDIOBJ previous = nullptr;
  SIZE size{};

  ~Graphics() {
    if (dc && previous) SelectObject(dc.get(), previous);
  }

  bool ensure(SIZE want) {
    if (!target) {
      const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
          D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
      if (!factories().d2d || FAILED(factories().d2d->CreateDCRenderTarget(&props, &target))) return false;
      brush.Reset();
    }
    if (!brush && FAILED(target->CreateSolidColorBrush(D2D1::ColorF(0), &brush))) return false;
    if (!roundStroke) {
      const D2D1_STROKE_STYLE_PROPERTIES round = D2D1::StrokeStyleProperties(
          D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND);
      factories().d2d->CreateStrokeStyle(&round, nullptr, 0, &roundStroke);
    }
    if (dc && size.cx == want.cx && size.cy == want.cy) return true;
    if (!dc) dc.reset(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), want.cx, -want.cy, 1, 32, BI_RGB};
    void* bits = nullptr;
    unique_bitmap made(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!made) return false;
    HGDIOBJ old = SelectObject(dc.get(), made.get());
    if (!previous) previous = old;
    bitmap = std::move(made);
    size = want;
    return true;
  }

  void draw(std::span<const ui::DrawCommand> commands, ui::Color clear, float dpi) {
    RECT r{0, 0, size.cx, size.cy};
    if (FAILED(target->BindDC(dc.get(), &r))) return;
    target->SetDpi(dpi, dpi);
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    target->BeginDraw();
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    target->Clear(d2dColor(clear));
    std::vector<bool> layers;  // per pushed clip: a layer (rounded) or an axis-aligned clip
    for (const ui::DrawCommand& c : commands) {
      using T = ui::DrawCommand::Type;
      switch (c.type) {
        case T::fillRect:
          brush->SetColor(d2dColor(c.color));
          if (c.radius > 0) target->FillRoundedRectangle(D2D1::RoundedRect(d2dRect(c.rect), c.radius, c.radius), brush.Get());
          else target->FillRectangle(d2dRect(c.rect), brush.Get());
          break;
        case T::strokeRect:
          brush->SetColor(d2dColor(c.color));
          if (c.radius > 0)
            target->DrawRoundedRectangle(D2D1::RoundedRect(d2dRect(c.rect), c.radius, c.radius), brush.Get(), c.strokeWidth);
          else target->DrawRectangle(d2dRect(c.rect), brush.Get(), c.strokeWidth);
          break;
        case T::text: {
          IDWriteTextFormat* f = sharedText().format(c.font);
          if (!f) break;
          brush->SetColor(d2dColor(c.color));
          const std::wstring w = winString(c.text);
          target->DrawText(w.c_str(), static_cast<UINT32>(w.size()), f,
                           D2D1::RectF(c.rect.x, c.rect.y, c.rect.right() + 4096, c.rect.bottom() + 64), brush.Get());
          break;
        }
        case T::icon: {
          // Each segment as a line with round caps: the caps meet as round joins, and
          // lines draw the same on every Direct2D (path outlines vary).
          if (!c.icon) break;
          const float sx = c.rect.width / c.icon->viewBox.width, sy = c.rect.height / c.icon->viewBox.height;
          auto at = [&](ui::PointF p) { return D2D1::Point2F(c.rect.x + p.x * sx, c.rect.y + p.y * sy); };
          brush->SetColor(d2dColor(c.color));
          ID2D1StrokeStyle* style = c.icon->roundCaps ? roundStroke.Get() : nullptr;
          for (const ui::IconStroke& s : c.icon->strokes) {
            const float width = s.width * (sx + sy) / 2;
            for (std::size_t k = 1; k < s.points.size(); ++k)
              target->DrawLine(at(s.points[k - 1]), at(s.points[k]), brush.Get(), width, style);
            if (s.closed && s.points.size() > 2)
              target->DrawLine(at(s.points.back()), at(s.points.front()), brush.Get(), width, style);
          }
          break;
        }
        case T::pushClip:
          if (c.radius > 0) {
            ComPtr<ID2D1RoundedRectangleGeometry> shape;
            ComPtr<ID2D1Layer> layer;
            if (SUCCEEDED(factories().d2d->CreateRoundedRectangleGeometry(
                    D2D1::RoundedRect(d2dRect(c.rect), c.radius, c.radius), &shape)) &&
                SUCCEEDED(target->CreateLayer(nullptr, &layer))) {
              target->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), shape.Get()), layer.Get());
              layers.push_back(true);
              break;
            }
          }
          target->PushAxisAlignedClip(d2dRect(c.rect), D2D1_ANTIALIAS_MODE_ALIASED);
          layers.push_back(false);
          break;
        case T::popClip:
          if (layers.empty()) break;
          if (layers.back()) target->PopLayer();
          else target->PopAxisAlignedClip();
          layers.pop_back();
          break;
      }
    }
    while (!layers.empty()) {
      if (layers.back()) target->PopLayer();
      else target->PopAxisAlignedClip();
      layers.pop_back();
    }
    if (target->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
      target.Reset();
      brush.Reset();
    }
  }
};

UiHost::UiHost(HWND hwnd, ui::Window::View view)
    : hwnd_(hwnd), graphics_(std::make_unique<Graphics>()),
      window_(std::make_unique<ui::Window>(std::move(view), sharedText(), this)) {}

UiHost::~UiHost() {
  if (tooltip_) DestroyWindow(tooltip_);
}

Result<std::unique_ptr<UiHost>> UiHost::create(HWND hwnd, ui::Window::View view) {
  if (!factories().d2d || !factories().dwrite) return fail("无法初始化界面绘制（Direct2D/DirectWrite）");
  std::unique_ptr<UiHost> host(new UiHost(hwnd, std::move(view)));
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  host->tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0,
                                   0, 0, 0, hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
  host->resize();
  return host;
}

void UiHost::requestRedraw() {
  dirty_ = true;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void UiHost::resize() {
  scale_ = static_cast<float>(windowDpi(hwnd_)) / 96.f;
  RECT r{};
  GetClientRect(hwnd_, &r);
  window_->resize({static_cast<float>(r.right) / scale_, static_cast<float>(r.bottom) / scale_});
  dirty_ = false;
}

ui::PointF UiHost::logical(LPARAM lp) const {
  return {static_cast<float>(GET_X_LPARAM(lp)) / scale_, static_cast<float>(GET_Y_LPARAM(lp)) / scale_};
}

bool UiHost::send(const ui::Event& event) {
  const bool repaint = window_->handle(event);
  if (repaint) InvalidateRect(hwnd_, nullptr, FALSE);
  updateTooltip();
  return repaint;
}

void UiHost::updateTooltip() {
  if (!tooltip_) return;
  const ui::Element* e = window_->hovered();
  const ui::ElementId id = e && !e->style.tooltip.empty() ? e->id : 0;
  const std::wstring text = e ? winString(e->style.tooltip) : std::wstring();
  if (id == tooltipFor_ && text == tooltipText_) return;
  TTTOOLINFOW info{sizeof info};
  info.hwnd = hwnd_;
  info.uId = 1;
  SendMessageW(tooltip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
  tooltipFor_ = id;
  tooltipText_ = text;
  if (!id) return;
  info.uFlags = TTF_SUBCLASS;
  info.rect = {static_cast<LONG>(e->rect.x * scale_), static_cast<LONG>(e->rect.y * scale_),
               static_cast<LONG>(e->rect.right() * scale_), static_cast<LONG>(e->rect.bottom() * scale_)};
  info.lpszText = tooltipText_.data();
  SendMessageW(tooltip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
  // The move that entered the element came before the tool existed: hand it over, so the
  // tip shows even when the pointer rests right after entering.
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(hwnd_, &cursor);
  MSG move{hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(cursor.x, cursor.y), GetMessageTime(), {}};
  SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
}

void UiHost::placeCompositionWindow() {
  const auto caret = window_->caretRect();
  if (!caret) return;
  if (HIMC imc = ImmGetContext(hwnd_)) {
    COMPOSITIONFORM form{CFS_POINT, {static_cast<LONG>(caret->x * scale_), static_cast<LONG>(caret->y * scale_)}, {}};
    ImmSetCompositionWindow(imc, &form);
    ImmReleaseContext(hwnd_, imc);
  }
}

// With SCROLLCAP_UI_TREE naming a folder, every window writes what it shows there (each
// element's kind, text, accessible name, state and screen rectangle) as "<title>.json",
// so that automated checks can find and click elements as a person would.
void UiHost::exportTree() {
  static const std::wstring folder = [] {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"SCROLLCAP_UI_TREE", buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
  }();
  if (folder.empty()) return;
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  auto box = [&](ui::RectF r) {
    return nlohmann::json::array({origin.x + static_cast<int>(r.x * scale_), origin.y + static_cast<int>(r.y * scale_),
                                  static_cast<int>(r.width * scale_), static_cast<int>(r.height * scale_)});
  };
  nlohmann::json elements = nlohmann::json::array();
  std::function<void(const ui::Element&)> add = [&](const ui::Element& e) {
    static constexpr const char* kinds[] = {"column", "row",     "box",    "text",      "icon",      "button",
                                            "divider", "spacer", "scroll", "segmented", "textInput", "field"};
    nlohmann::json item{{"kind", kinds[static_cast<int>(e.kind)]}, {"text", e.text},   {"name", e.style.accessibleName},
                        {"rect", box(e.rect)},                      {"disabled", e.style.disabled},
                        {"focused", e.focused}};
    if (e.kind == ui::Kind::segmented) {
      item["selected"] = e.selected;
      item["segments"] = nlohmann::json::array();
      for (const ui::RectF& r : e.segments) item["segments"].push_back(box(r));
    }
    elements.push_back(std::move(item));
    for (const ui::Element& c : e.children) add(c);
  };
  add(window_->root());
  wchar_t title[256] = L"";
  GetWindowTextW(hwnd_, title, 256);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const nlohmann::json tree{{"window", {origin.x, origin.y, client.right, client.bottom}},
                            {"elements", std::move(elements)}};
  std::string text = tree.dump(1);
  const std::string path = utf8String(folder) + "\\" + utf8String(title) + ".json";
  // Unchanged, it is written again only when a reader has taken the file away.
  if (text == exported_ && GetFileAttributesW(winString(path).c_str()) != INVALID_FILE_ATTRIBUTES) return;
  if (atomicWrite(path, [&](OutputStream& out) { return out.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); })) exported_ = std::move(text);
}

void UiHost::paint() {
  PAINTSTRUCT ps;
  HDC target = BeginPaint(hwnd_, &ps);
  RECT client{};
  GetClientRect(hwnd_, &client);
  if (dirty_.exchange(false)) window_->build();
  if (client.right > 0 && client.bottom > 0 && graphics_->ensure({client.right, client.bottom})) {
    const auto commands = window_->paint();
    graphics_->draw(commands, window_->theme().background, 96.f * scale_);
    BitBlt(target, 0, 0, client.right, client.bottom, graphics_->dc.get(), 0, 0, SRCCOPY);
  }
  EndPaint(hwnd_, &ps);
  exportTree();
}

std::optional<LRESULT> UiHost::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      resize();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return std::nullopt;
    case WM_DPICHANGED:
      // The window procedure applies the suggested rectangle; WM_SIZE then lays out again.
      scale_ = static_cast<float>(HIWORD(wp)) / 96.f;
      return std::nullopt;
    case WM_MOUSEMOVE:
      if (!tracking_) {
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
      SetCapture(hwnd_);
      send({.kind = ui::EventKind::pointerDown, .position = logical(lp), .modifiers = heldModifiers()});
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd_) ReleaseCapture();
      send({.kind = ui::EventKind::pointerUp, .position = logical(lp), .modifiers = heldModifiers()});
      return 0;
    case WM_MOUSEWHEEL: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd_, &p);
      send({.kind = ui::EventKind::wheel,
            .position = {static_cast<float>(p.x) / scale_, static_cast<float>(p.y) / scale_},
            .wheelNotches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA});
      return 0;
    }
    case WM_SETCURSOR:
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
      send({.kind = ui::EventKind::keyDown, .key = static_cast<unsigned>(wp), .modifiers = heldModifiers(),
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
    case WM_IME_STARTCOMPOSITION:
      placeCompositionWindow();
      return std::nullopt;
    case WM_IME_COMPOSITION:
      if (lp & GCS_RESULTSTR) {
        if (HIMC imc = ImmGetContext(hwnd_)) {
          const LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
          std::wstring w(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
          if (bytes > 0) ImmGetCompositionStringW(imc, GCS_RESULTSTR, w.data(), bytes);
          ImmReleaseContext(hwnd_, imc);
          if (!w.empty()) send({.kind = ui::EventKind::text, .text = utf8String(w)});
        }
        // Handled whole: no WM_IME_CHAR/WM_CHAR copies of the same characters.
        if (!(lp & (GCS_COMPSTR | GCS_COMPATTR))) return 0;
      }
      placeCompositionWindow();
      return std::nullopt;
  }
  return std::nullopt;
}

std::string UiHost::clipboardText() {
  std::string text;
  if (!OpenClipboard(hwnd_)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* w = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = utf8String(w);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void UiHost::setClipboardText(const std::string& text) {
  const std::wstring w = winString(text);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!memory) return;
  if (auto* p = static_cast<wchar_t*>(GlobalLock(memory))) {
    std::copy(w.c_str(), w.c_str() + w.size() + 1, p);
    GlobalUnlock(memory);
  }
  if (OpenClipboard(hwnd_)) {
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory)) memory = nullptr;  // the clipboard owns it now
    CloseClipboard();
  }
  if (memory) GlobalFree(memory);
}

}  // namespace scrollcap::win
