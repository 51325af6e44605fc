#include "win/d2d_renderer.h"

#include <vector>

#include "win/gdi_capture.h"
#include "win/win_string.h"

namespace scrollcap::win {
namespace {

D2D1_COLOR_F d2dColor(ui::Color c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }
D2D1_RECT_F d2dRect(ui::RectF r) { return {r.x, r.y, r.right(), r.bottom()}; }

// Shared by every window of the process; null when Direct2D cannot be started.
ID2D1Factory* d2dFactory() {
  static const com_ptr<ID2D1Factory> factory = [] {
    com_ptr<ID2D1Factory> made;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 reinterpret_cast<void**>(made.GetAddressOf()))))
      made.Reset();
    return made;
  }();
  return factory.Get();
}

}  // namespace

Direct2DRenderer::Direct2DRenderer(com_ptr<ID2D1Factory> factory, DirectWriteText& text)
    : factory_(std::move(factory)), text_(text) {}

Result<std::unique_ptr<Direct2DRenderer>> Direct2DRenderer::create(DirectWriteText& text) {
  ID2D1Factory* factory = d2dFactory();
  if (!factory) return fail("无法初始化界面绘制（Direct2D/DirectWrite）");
  return std::unique_ptr<Direct2DRenderer>(new Direct2DRenderer(com_ptr<ID2D1Factory>(factory), text));
}

bool Direct2DRenderer::makeTarget() {
  if (target_ && brush_) return true;
  const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
  brush_.Reset();
  if (!target_ && FAILED(factory_->CreateDCRenderTarget(&props, &target_))) return false;
  if (FAILED(target_->CreateSolidColorBrush(D2D1::ColorF(0), &brush_))) return false;
  if (!roundStroke_) {
    const D2D1_STROKE_STYLE_PROPERTIES round = D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                                                           D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND);
    // Without it icons are drawn with square ends, which is still legible.
    if (FAILED(factory_->CreateStrokeStyle(&round, nullptr, 0, &roundStroke_))) roundStroke_.Reset();
  }
  return true;
}

bool Direct2DRenderer::prepare(SIZE size, float dpi) {
  dpi_ = dpi;
  if (!makeTarget()) return false;
  if (dc_ && size_.cx == size.cx && size_.cy == size.cy) return true;
  const screenProcs& p = procs();
  if (!dc_) dc_.reset(p.createCompatibleDC(nullptr));
  if (!dc_) return false;
  BITMAPINFO bi{};
  bi.bmiHeader = bitmapHeader(size.cx, size.cy);
  void* bits = nullptr;
  unique_bitmap made(p.createDIBSection(dc_.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!made) return false;
  selected_.reset();  // the old bitmap leaves the context before it is deleted
  bitmap_ = std::move(made);
  bits_ = static_cast<std::uint8_t*>(bits);
  selected_.emplace(dc_.get(), bitmap_.get());
  size_ = size;
  return true;
}

void Direct2DRenderer::drawIcon(const ui::DrawCommand& c) {
  // Each segment as a line with round caps: the caps meet as round joins, and lines draw
  // the same on every Direct2D (path outlines vary).
  if (!c.icon) return;
  const float sx = c.rect.width / c.icon->viewBox.width, sy = c.rect.height / c.icon->viewBox.height;
  auto at = [&](ui::PointF p) { return D2D1::Point2F(c.rect.x + p.x * sx, c.rect.y + p.y * sy); };
  brush_->SetColor(d2dColor(c.color));
  ID2D1StrokeStyle* style = c.icon->roundCaps ? roundStroke_.Get() : nullptr;
  for (const ui::IconStroke& s : c.icon->strokes) {
    const float width = s.width * (sx + sy) / 2;
    for (std::size_t k = 1; k < s.points.size(); ++k)
      target_->DrawLine(at(s.points[k - 1]), at(s.points[k]), brush_.Get(), width, style);
    if (s.closed && s.points.size() > 2)
      target_->DrawLine(at(s.points.back()), at(s.points.front()), brush_.Get(), width, style);
  }
}

// Points joined by lines with round caps and joins, as one geometry so that a translucent
// stroke does not darken where its segments meet.
void Direct2DRenderer::drawPath(const ui::DrawCommand& c) {
  if (c.points.empty()) return;
  brush_->SetColor(d2dColor(c.color));
  com_ptr<ID2D1PathGeometry> path;
  com_ptr<ID2D1GeometrySink> sink;
  if (SUCCEEDED(factory_->CreatePathGeometry(&path)) && SUCCEEDED(path->Open(&sink))) {
    const bool fill = c.type == ui::DrawCommand::Type::fillPolygon;
    sink->BeginFigure(D2D1::Point2F(c.points[0].x, c.points[0].y),
                      fill ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    for (std::size_t i = 1; i < c.points.size(); ++i) sink->AddLine(D2D1::Point2F(c.points[i].x, c.points[i].y));
    // A single point still shows as a round dot.
    if (c.points.size() == 1) sink->AddLine(D2D1::Point2F(c.points[0].x + 0.01f, c.points[0].y));
    sink->EndFigure(c.closed || fill ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    if (SUCCEEDED(sink->Close())) {
      if (fill) target_->FillGeometry(path.Get(), brush_.Get());
      else target_->DrawGeometry(path.Get(), brush_.Get(), c.strokeWidth, roundStroke_.Get());
      return;
    }
  }
  // Without a geometry: segment by segment, which only a translucent stroke shows.
  for (std::size_t k = 1; k < c.points.size(); ++k)
    target_->DrawLine(D2D1::Point2F(c.points[k - 1].x, c.points[k - 1].y), D2D1::Point2F(c.points[k].x, c.points[k].y),
                      brush_.Get(), c.strokeWidth, roundStroke_.Get());
}

void Direct2DRenderer::draw(std::span<const ui::DrawCommand> commands, ui::Color clear) {
  (void)render(commands, &clear);
}

bool Direct2DRenderer::drawOver(std::span<const ui::DrawCommand> commands) { return render(commands, nullptr); }

bool Direct2DRenderer::render(std::span<const ui::DrawCommand> commands, const ui::Color* clear) {
  if (!target_ || !brush_ || !dc_) return false;
  RECT r{0, 0, size_.cx, size_.cy};
  if (FAILED(target_->BindDC(dc_.get(), &r))) {
    target_.Reset();  // made again for the next frame
    return false;
  }
  target_->SetDpi(dpi_, dpi_);
  target_->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  target_->BeginDraw();
  target_->SetTransform(D2D1::Matrix3x2F::Identity());
  if (clear) {
    target_->Clear(d2dColor(*clear));
  } else {
    // What the surface holds, as the frame's first picture: a DC target does not start
    // from its context's pixels.
    com_ptr<ID2D1Bitmap> under;
    const D2D1_BITMAP_PROPERTIES props =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), dpi_, dpi_);
    GdiFlush();
    if (FAILED(target_->CreateBitmap(D2D1::SizeU(static_cast<UINT32>(size_.cx), static_cast<UINT32>(size_.cy)), bits_,
                                     static_cast<UINT32>(size_.cx) * 4, &props, &under))) {
      (void)target_->EndDraw();
      return false;
    }
    target_->DrawBitmap(under.Get(), D2D1::RectF(0, 0, size_.cx * 96 / dpi_, size_.cy * 96 / dpi_), 1,
                        D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  }
  std::vector<bool> layers;  // per pushed clip: a layer (rounded) or an axis-aligned clip
  auto popClip = [&] {
    if (layers.back()) target_->PopLayer();
    else target_->PopAxisAlignedClip();
    layers.pop_back();
  };
  for (const ui::DrawCommand& c : commands) {
    using T = ui::DrawCommand::Type;
    switch (c.type) {
      case T::fillRect:
        brush_->SetColor(d2dColor(c.color));
        if (c.radius > 0)
          target_->FillRoundedRectangle(D2D1::RoundedRect(d2dRect(c.rect), c.radius, c.radius), brush_.Get());
        else target_->FillRectangle(d2dRect(c.rect), brush_.Get());
        break;
      case T::strokeRect:
        brush_->SetColor(d2dColor(c.color));
        if (c.radius > 0)
          target_->DrawRoundedRectangle(D2D1::RoundedRect(d2dRect(c.rect), c.radius, c.radius), brush_.Get(),
                                        c.strokeWidth);
        else target_->DrawRectangle(d2dRect(c.rect), brush_.Get(), c.strokeWidth);
        break;
      case T::text: {
        IDWriteTextFormat* f = text_.format(c.font);
        if (!f) break;
        brush_->SetColor(d2dColor(c.color));
        const std::wstring w = winString(c.text);
        target_->DrawText(w.c_str(), static_cast<UINT32>(w.size()), f,
                          D2D1::RectF(c.rect.x, c.rect.y, c.rect.right() + 4096, c.rect.bottom() + 64), brush_.Get());
        break;
      }
      case T::icon: drawIcon(c); break;
      case T::path:
      case T::fillPolygon: drawPath(c); break;
      case T::strokeEllipse:
      case T::fillEllipse: {
        brush_->SetColor(d2dColor(c.color));
        const D2D1_ELLIPSE e = D2D1::Ellipse(D2D1::Point2F(c.rect.x + c.rect.width / 2, c.rect.y + c.rect.height / 2),
                                             c.rect.width / 2, c.rect.height / 2);
        if (c.type == T::fillEllipse) target_->FillEllipse(e, brush_.Get());
        else target_->DrawEllipse(e, brush_.Get(), c.strokeWidth);
        break;
      }
      case T::pushClip:
        if (c.radius > 0) {
          com_ptr<ID2D1RoundedRectangleGeometry> shape;
          com_ptr<ID2D1Layer> layer;
          if (SUCCEEDED(factory_->CreateRoundedRectangleGeometry(D2D1::RoundedRect(d2dRect(c.rect), c.radius, c.radius),
                                                                 &shape)) &&
              SUCCEEDED(target_->CreateLayer(nullptr, &layer))) {
            target_->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), shape.Get()), layer.Get());
            layers.push_back(true);
            break;
          }
        }
        // Square corners when a rounded clip cannot be made.
        target_->PushAxisAlignedClip(d2dRect(c.rect), D2D1_ANTIALIAS_MODE_ALIASED);
        layers.push_back(false);
        break;
      case T::popClip:
        if (!layers.empty()) popClip();
        break;
    }
  }
  while (!layers.empty()) popClip();
  // A failed frame (a lost target or any other failure) is dropped, and the next one
  // starts from a new target; the window keeps what it showed until then.
  if (FAILED(target_->EndDraw())) {
    target_.Reset();
    brush_.Reset();
    return false;
  }
  return true;
}

}  // namespace scrollcap::win
