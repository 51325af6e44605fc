#include "win/editor_window.h"

#include <windows.h>
#include <windowsx.h>
#include <imm.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "core/scope_exit.h"
#include "ui/editor_bar.h"
#include "ui/markup_export.h"
#include "ui/markup_paint.h"
#include "ui/raster.h"
#include "win/accessible_object.h"
#include "win/d2d_renderer.h"
#include "win/dpi.h"
#include "win/gdi_capture.h"
#include "win/modal_window.h"
#include "win/overlay_surface.h"
#include "win/text_masks.h"
#include "win/text_measure.h"
#include "win/win_string.h"
#include "win/window_target.h"

namespace scrollcap::win {
namespace {

using annotate::editorOutcome;
using annotate::mark;
using annotate::tool;
using T = ui::DrawCommand::Type;

// A reader asked for a button's default action; wParam is the button.
constexpr UINT pressForReader = WM_APP + 1;

const ui::Color frameColour{0x1E, 0x88, 0xE5, 255}, labelBackground{0x21, 0x21, 0x21, 0xE0},
    white{255, 255, 255, 255};

// What a screen reader hears of the editor: the window with the editor's state as its
// description, and a push button for each of the toolbar's buttons.
class editorReader final : public accessibleSource {
 public:
  void attach(HWND window) { link = std::make_shared<accessibleLink>(window, this); }
  ~editorReader() override {
    if (link) link->detach();
  }
  void update(std::vector<ui::AccessibleNode> nodes, Point origin, bool focused) {
    if (!link) return;
    std::vector<ui::AccessibleNode> before;
    {
      std::lock_guard lock(link->mutex());
      before = std::exchange(nodes_, std::move(nodes));
      origin_ = origin;
    }
    announceChanges(*link, before, nodes_, focused);
  }

  const std::vector<ui::AccessibleNode>& accessibleNodes() override { return nodes_; }
  RECT screenRect(const ui::AccessibleNode& node) override {
    if (node.key == 0) {
      RECT r{};
      GetWindowRect(link->hwnd(), &r);
      return r;
    }
    const ui::RectF& r = node.rect;
    return {origin_.x + static_cast<LONG>(r.x), origin_.y + static_cast<LONG>(r.y),
            origin_.x + static_cast<LONG>(r.right()), origin_.y + static_cast<LONG>(r.bottom())};
  }
  bool hasFocus() override { return windowHasFocus(link->hwnd()); }
  bool defaultAction(const ui::AccessibleNode& node) override {
    if (node.key == 0 || node.disabled) return false;
    return PostMessageW(link->hwnd(), pressForReader, static_cast<WPARAM>(node.key - 1), 0) != 0;
  }
  bool takeFocus(const ui::AccessibleNode& node) override {
    (void)node;
    return false;
  }

  std::shared_ptr<accessibleLink> link;

 private:
  std::vector<ui::AccessibleNode> nodes_ = std::vector<ui::AccessibleNode>(1);
  Point origin_{};
};

struct editorRun {
  editorRun(Rect selection, Rect limit, unsigned dpi) : model(selection, limit, dpi) {}

  annotate::editor model;
  Rect screen;                // the window, in screen pixels
  Rect monitor;               // the selection's monitor, where the toolbar stays
  RgbaImage frozen;           // the screen as it was picked, its top left pixel at screen's
  std::vector<std::uint8_t> dimmed;  // the same darkened, as the surface holds pixels
  // The dimmed screen with the selection bright: what the surface holds under the marks,
  // and where the last frame drew over it (in window pixels), so that a frame puts back
  // and shows again only what changed.
  std::vector<std::uint8_t> base;
  std::optional<ui::RectF> lastDrawn;
  capturedPicture original;   // the grab
  bool region = true;         // a region over the frozen screen, else a window's own picture
  outputChoice output = saveOnly;
  unsigned dpi = 96;     // the picture's: the marks' widths follow it
  unsigned barDpi = 96;  // the window's: the toolbar's size follows it
  // A long screenshot, in a window of its own where it scrolls and zooms, rather than over
  // the frozen screen; its client area's size, the picture pixel at the view's top left
  // corner, and how large a picture pixel is drawn.
  bool scrolling = false;
  Point client{};
  double scrollX = 0, scrollY = 0;
  float zoom = 1;
  DirectWriteText* text = nullptr;
  // The surface the frame is drawn into, as a bitmap the window copies from.
  std::unique_ptr<Direct2DRenderer> renderer;
  std::unique_ptr<TextMaskCache> masks;
  ui::Rasterizer raster;
  // The picture in the selection with its mosaic and blur, and what it was made for.
  RgbaImage redacted;
  std::vector<mark> redactedFor;
  Rect redactedAt;
  ui::editorBar bar;
  std::optional<std::size_t> hovered, focused;
  std::optional<editorOutcome> done;
  std::optional<capturedPicture> out;
  std::optional<Error> err;
  bool destroyed = false;
  wchar_t highSurrogate = 0;
  editorReader reader;
};

// The window procedure carries no context; one editor runs at a time.
std::atomic<editorRun*> activeEditor{nullptr};

Error systemFailure(const char* format) {
  return Error::wrap(format, Error(systemMessage(GetLastError()), errorKind::system));
}

float scaleOf(const editorRun& run) { return static_cast<float>(run.dpi) / 96; }

// Where the picture shows, in window pixels: the selection over the frozen screen, or the
// area under the toolbar of a long screenshot's window.
ui::RectF viewRect(const editorRun& run) {
  if (!run.scrolling) {
    const Rect sel = run.model.selection();
    return {static_cast<float>(sel.x0 - run.screen.x0), static_cast<float>(sel.y0 - run.screen.y0),
            static_cast<float>(sel.width()), static_cast<float>(sel.height())};
  }
  const float top = std::min(run.bar.box.bottom() + run.bar.box.y, static_cast<float>(run.client.y));
  return {0, top, static_cast<float>(run.client.x), static_cast<float>(run.client.y) - top};
}

// Where the picture's top left pixel is drawn, in window pixels (a picture pixel is `zoom`
// window pixels across).
ui::PointF viewOrigin(const editorRun& run) {
  const ui::RectF view = viewRect(run);
  if (!run.scrolling) return {view.x, view.y};
  // A picture narrower (or shorter) than the view stands in its middle.
  const float spareX = std::max(0.f, view.width - static_cast<float>(run.original.image.width()) * run.zoom);
  const float spareY = std::max(0.f, view.height - static_cast<float>(run.original.image.height()) * run.zoom);
  return {view.x + spareX / 2 - static_cast<float>(run.scrollX) * run.zoom,
          view.y + spareY / 2 - static_cast<float>(run.scrollY) * run.zoom};
}

annotate::point pictureAt(const editorRun& run, ui::PointF w) {
  const ui::PointF o = viewOrigin(run);
  return {(w.x - o.x) / run.zoom, (w.y - o.y) / run.zoom};
}

// Scrolled no further than the picture's edges.
void clampScroll(editorRun& run) {
  const ui::RectF view = viewRect(run);
  const double maxX = std::max(0.0, run.original.image.width() - static_cast<double>(view.width) / run.zoom);
  const double maxY = std::max(0.0, run.original.image.height() - static_cast<double>(view.height) / run.zoom);
  run.scrollX = std::clamp(run.scrollX, 0.0, maxX);
  run.scrollY = std::clamp(run.scrollY, 0.0, maxY);
}

// The picture in the selection as it was taken, its top left pixel at (0, 0).
RgbaImage pictureInSelection(const editorRun& run) {
  const Rect sel = run.model.selection();
  const RgbaImage& from = run.region ? run.frozen : run.original.image;
  const Point corner = run.region ? Point{run.screen.x0, run.screen.y0} : Point{run.original.place.x0, run.original.place.y0};
  RgbaImage picture(sel.width(), sel.height());
  const Rect inside = Rect{sel.x0 - corner.x, sel.y0 - corner.y, sel.x1 - corner.x, sel.y1 - corner.y}.intersect(from.bounds());
  for (int y = inside.y0; y < inside.y1; ++y)
    std::memcpy(picture.at(inside.x0 - (sel.x0 - corner.x), y - (sel.y0 - corner.y)), from.at(inside.x0, y),
                static_cast<std::size_t>(inside.width()) * 4);
  return picture;
}

// The marks as shown: the one being drawn, moved or resized in place of the one it changes.
std::vector<mark> shownMarks(const editorRun& run) {
  std::vector<mark> shown = run.model.marks().marks();
  if (const auto& p = run.model.preview()) {
    if (const auto of = run.model.previewOf(); of && *of < shown.size()) shown[*of] = *p;
    else shown.push_back(*p);
  }
  return shown;
}

// True when the selection's picture was made again.
bool refreshRedacted(editorRun& run, const std::vector<mark>& shown) {
  std::vector<mark> hiding;
  for (const mark& m : shown)
    if (m.kind == tool::mosaic || m.kind == tool::blur) hiding.push_back(m);
  const Rect sel = run.model.selection();
  if (!run.redacted.empty() && sel == run.redactedAt && hiding == run.redactedFor) return false;
  run.redacted = pictureInSelection(run);
  ui::redactMarks(run.redacted, hiding);
  run.redactedFor = std::move(hiding);
  run.redactedAt = sel;
  return true;
}

void measureText(DirectWriteText& text, mark& m) {
  const ui::Font font{ui::markFontFamily, static_cast<float>(m.textSize), 400};
  float width = 0;
  int lines = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = m.text.find('\n', start);
    width = std::max(width, text.width(m.text.substr(start, end == std::string::npos ? std::string::npos : end - start), font));
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  m.textWidth = width;
  m.textHeight = lines * text.lineHeight(font);
}

// Where the caret of the text being typed stands, in window pixels.
std::optional<ui::RectF> caretRect(const editorRun& run) {
  if (!run.model.typing() || !run.model.preview()) return std::nullopt;
  const mark& m = *run.model.preview();
  const ui::Font font{ui::markFontFamily, static_cast<float>(m.textSize) * run.zoom, 400};
  const std::size_t lastBreak = m.text.rfind('\n');
  const std::string last = lastBreak == std::string::npos ? m.text : m.text.substr(lastBreak + 1);
  const float line = run.text->lineHeight(font);
  const float lines = static_cast<float>(std::count(m.text.begin(), m.text.end(), '\n'));
  const ui::PointF o = viewOrigin(run);
  const float x = o.x + static_cast<float>(m.points.front().x) * run.zoom + run.text->width(last, font);
  const float y = o.y + static_cast<float>(m.points.front().y) * run.zoom + lines * line;
  return ui::RectF{x, y, std::max(1.f, scaleOf(run) * run.zoom), line};
}

std::string stateText(const editorRun& run) {
  const annotate::toolbox& t = run.model.tools();
  std::string tool = "选区";
  if (run.model.toolChosen())
    for (const annotate::toolInfo& i : annotate::tools)
      if (i.kind == t.current) tool = std::string(i.name);
  std::string text = "工具：" + tool;
  for (const ui::barButton& b : run.bar.buttons)
    if (b.checked && b.action == ui::barAction::colour) text += " · 颜色：" + b.name;
  for (const ui::barButton& b : run.bar.buttons)
    if (b.checked && b.action == ui::barAction::width) text += " · 粗细：" + b.name;
  const Rect sel = run.model.selection();
  text += " · " + std::to_string(sel.width()) + " × " + std::to_string(sel.height());
  if (run.scrolling) text += " · " + std::to_string(static_cast<int>(run.zoom * 100 + 0.5f)) + "%";
  text += " · " + outputLabel(run.output);
  return text;
}

void tellReaders(editorRun& run, HWND window) {
  std::vector<ui::AccessibleNode> nodes(1);
  nodes[0].name = editorTitle;
  nodes[0].description = stateText(run);
  nodes[0].focusable = true;
  nodes[0].focused = !run.focused;
  for (std::size_t i = 0; i < run.bar.buttons.size(); ++i) {
    const ui::barButton& b = run.bar.buttons[i];
    ui::AccessibleNode n;
    n.key = i + 1;
    n.role = ui::AccessibleRole::button;
    n.name = b.name;
    n.description = b.tip;
    n.rect = b.rect;
    n.focusable = b.enabled;
    n.focused = run.focused == i;
    n.disabled = !b.enabled;
    n.checked = b.checked;
    n.defaultAction = "按下";
    n.parent = 0;
    nodes[0].children.push_back(static_cast<int>(nodes.size()));
    nodes.push_back(std::move(n));
  }
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  run.reader.update(std::move(nodes), {corner.x, corner.y}, windowHasFocus(window));
}

void paintSelection(editorRun& run, std::vector<ui::DrawCommand>& out) {
  const float s = scaleOf(run);
  const Rect sel = run.model.selection();
  const ui::RectF box{static_cast<float>(sel.x0 - run.screen.x0), static_cast<float>(sel.y0 - run.screen.y0),
                      static_cast<float>(sel.width()), static_cast<float>(sel.height())};
  // The frame just outside the picture, which it never covers.
  const float line = std::max(1.f, s);
  out.push_back({.type = T::strokeRect,
                 .rect = {box.x - line / 2, box.y - line / 2, box.width + line, box.height + line},
                 .color = frameColour,
                 .strokeWidth = line});
  if (run.model.adjusting()) {
    const float h = 6 * s;
    const float xs[3] = {box.x, box.x + box.width / 2, box.right()}, ys[3] = {box.y, box.y + box.height / 2, box.bottom()};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != 1 || j != 1)
          out.push_back({.type = T::fillRect, .rect = {xs[i] - h / 2, ys[j] - h / 2, h, h}, .color = frameColour});
  }
  // The size, above the selection's corner (inside it when there is no room).
  const std::string size = std::to_string(sel.width()) + " × " + std::to_string(sel.height());
  const ui::Font font = ui::editorBarFont(run.dpi);
  const float w = run.text->width(size, font) + 12 * s, lh = run.text->lineHeight(font), h = lh + 6 * s;
  float y = box.y - h - 4 * s;
  if (y < 0) y = box.y + 4 * s;
  const ui::RectF label{box.x, y, w, h};
  out.push_back({.type = T::fillRect, .rect = label, .color = labelBackground, .radius = 3 * s});
  out.push_back(
      {.type = T::text, .rect = {label.x + 6 * s, label.y + 3 * s, w, lh}, .color = white, .text = size, .font = font});
}

// The toolbar: beside the selection over the frozen screen, or along the top of a long
// screenshot's window.
void placeBar(editorRun& run) {
  if (!run.scrolling) {
    run.bar = ui::layoutEditorBar(run.model, run.screen, run.monitor, run.dpi, *run.text);
  } else {
    const Rect client{0, 0, run.client.x, run.client.y};
    run.bar = ui::layoutEditorBar(run.model, client, client, run.barDpi, *run.text);
    const float pad = 6.f * static_cast<float>(run.barDpi) / 96, dx = pad - run.bar.box.x, dy = pad - run.bar.box.y;
    run.bar.box.x += dx, run.bar.box.y += dy;
    for (ui::barButton& b : run.bar.buttons) b.rect.x += dx, b.rect.y += dy;
  }
  run.bar.buttons.back().tip += " · " + outputLabel(run.output);
  if (run.focused && *run.focused >= run.bar.buttons.size()) run.focused.reset();
}

// The frozen screen dimmed, the selection bright with its mosaic and blur. True when all of
// it was drawn anew; else only what the last frame drew over is put back.
bool paintFrozen(editorRun& run, const std::vector<mark>& shown) {
  const int width = run.screen.width(), height = run.screen.height();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::uint8_t* surface = run.renderer->pixels();
  if (refreshRedacted(run, shown) || run.base.empty()) {
    const Rect sel = run.model.selection();
    run.base = run.dimmed;
    const Rect bright = sel.intersect(run.screen);
    for (int y = bright.y0; y < bright.y1; ++y) {
      const std::uint8_t* from = run.redacted.at(bright.x0 - sel.x0, y - sel.y0);
      std::uint8_t* to = run.base.data() + static_cast<std::size_t>(y - run.screen.y0) * rowBytes +
                         static_cast<std::size_t>(bright.x0 - run.screen.x0) * 4;
      for (int x = 0; x < bright.width() * 4; x += 4) to[x] = from[x + 2], to[x + 1] = from[x + 1], to[x + 2] = from[x];
    }
    std::memcpy(surface, run.base.data(), run.base.size());
    run.lastDrawn.reset();
    return true;
  }
  if (run.lastDrawn) {
    const ui::RectF r = *run.lastDrawn;
    const int x0 = std::clamp(static_cast<int>(r.x), 0, width), x1 = std::clamp(static_cast<int>(r.right()), 0, width);
    const int y0 = std::clamp(static_cast<int>(r.y), 0, height), y1 = std::clamp(static_cast<int>(r.bottom()), 0, height);
    for (int y = y0; y < y1 && x0 < x1; ++y)
      std::memcpy(surface + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x0) * 4,
                  run.base.data() + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x0) * 4,
                  static_cast<std::size_t>(x1 - x0) * 4);
  }
  return false;
}

// The part of a long screenshot in view, scaled by the zoom, with its mosaic and blur: only
// what shows is redacted anew, each mark over its whole area, so cells look as they will
// in the picture that goes out.
void paintScrolled(editorRun& run, const std::vector<mark>& shown) {
  const RgbaImage& picture = run.original.image;
  const ui::RectF view = viewRect(run);
  const int width = run.client.x, height = run.client.y;
  std::uint8_t* surface = run.renderer->pixels();
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
    surface[i * 4] = surface[i * 4 + 1] = surface[i * 4 + 2] = 0xE8, surface[i * 4 + 3] = 255;
  const Rect visible = Rect{static_cast<int>(std::floor(run.scrollX)), static_cast<int>(std::floor(run.scrollY)),
                            static_cast<int>(std::ceil(run.scrollX + view.width / run.zoom)) + 1,
                            static_cast<int>(std::ceil(run.scrollY + view.height / run.zoom)) + 1}
                           .intersect(picture.bounds());
  if (visible.empty()) return;
  std::vector<mark> hiding;
  Rect need = visible;
  for (const mark& m : shown) {
    if (m.kind != tool::mosaic && m.kind != tool::blur) continue;
    const annotate::box b = annotate::bounds(m);
    const Rect covered{static_cast<int>(std::floor(b.x0)), static_cast<int>(std::floor(b.y0)),
                       static_cast<int>(std::ceil(b.x1)), static_cast<int>(std::ceil(b.y1))};
    if (covered.intersect(visible).empty()) continue;
    hiding.push_back(m);
    need = need.unite(covered.intersect(picture.bounds()));
  }
  if (run.redacted.empty() || need != run.redactedAt || hiding != run.redactedFor) {
    run.redacted = picture.sub(need).clone();
    ui::redactMarks(run.redacted, hiding);
    run.redactedFor = std::move(hiding);
    run.redactedAt = need;
  }
  const ui::PointF o = viewOrigin(run);
  const int y0 = std::max(0, static_cast<int>(view.y)), y1 = std::min(height, static_cast<int>(view.bottom()));
  for (int y = y0; y < y1; ++y) {
    const int py = static_cast<int>(std::floor((static_cast<float>(y) + 0.5f - o.y) / run.zoom));
    if (py < visible.y0 || py >= visible.y1) continue;
    std::uint8_t* to = surface + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const int px = static_cast<int>(std::floor((static_cast<float>(x) + 0.5f - o.x) / run.zoom));
      if (px < visible.x0 || px >= visible.x1) continue;
      const std::uint8_t* from = run.redacted.at(px, py);
      to[x * 4] = from[2], to[x * 4 + 1] = from[1], to[x * 4 + 2] = from[0];
    }
  }
}

// Draws the frame into the surface and has the window show it.
void redraw(editorRun& run, HWND window) {
  placeBar(run);
  if (run.scrolling) clampScroll(run);
  const std::vector<mark> shown = shownMarks(run);
  bool whole = true;
  if (run.scrolling) {
    paintScrolled(run, shown);
  } else {
    whole = paintFrozen(run, shown);
  }

  std::vector<ui::DrawCommand> commands;
  const ui::PointF origin = viewOrigin(run);
  const ui::RectF view = viewRect(run);
  commands.push_back({.type = T::pushClip, .rect = view});
  int number = 0;
  for (const mark& m : shown) {
    if (m.kind == tool::number) ++number;
    ui::paintMark(m, number, run.zoom, origin, *run.text, commands);
  }
  if (const auto caret = caretRect(run)) {
    const mark& m = *run.model.preview();
    commands.push_back({.type = T::fillRect,
                        .rect = *caret,
                        .color = {static_cast<std::uint8_t>(m.colour >> 16), static_cast<std::uint8_t>(m.colour >> 8),
                                  static_cast<std::uint8_t>(m.colour), 255}});
  }
  commands.push_back({.type = T::popClip});
  // The selected mark's handles, where a drag resizes it (none while it is being changed).
  if (const auto selected = run.model.marks().selected(); selected && !run.model.preview()) {
    const mark& m = run.model.marks().marks()[*selected];
    const float h = 7 * static_cast<float>(run.scrolling ? run.barDpi : run.dpi) / 96;
    for (int i = 0; i < annotate::handleCount(m); ++i) {
      const annotate::point p = annotate::handlePoint(m, i);
      const ui::RectF r{origin.x + static_cast<float>(p.x) * run.zoom - h / 2,
                        origin.y + static_cast<float>(p.y) * run.zoom - h / 2, h, h};
      commands.push_back({.type = T::fillRect, .rect = r, .color = white});
      commands.push_back({.type = T::strokeRect, .rect = r, .color = frameColour, .strokeWidth = 1});
    }
  }
  if (!run.scrolling) paintSelection(run, commands);
  ui::paintEditorBar(run.bar, run.hovered, run.focused, run.scrolling ? run.barDpi : run.dpi, *run.text, commands);
  const SIZE size = run.renderer->size();
  run.raster.draw({.pixels = run.renderer->pixels(), .width = size.cx, .height = size.cy, .stride = size.cx * 4},
                commands, *run.masks);
  // Over the frozen screen the window shows again only what this frame and the last drew.
  if (!run.scrolling) {
    const ui::RectF drawn = ui::drawnBounds(commands);
    if (!whole && run.lastDrawn) {
      ui::RectF both = drawn;
      if (const ui::RectF& last = *run.lastDrawn; both.width <= 0) {
        both = last;
      } else if (last.width > 0) {
        const float l = std::min(last.x, both.x), t = std::min(last.y, both.y);
        both = {l, t, std::max(last.right(), both.right()) - l, std::max(last.bottom(), both.bottom()) - t};
      }
      const RECT changed{static_cast<LONG>(both.x), static_cast<LONG>(both.y), static_cast<LONG>(both.right()),
                         static_cast<LONG>(both.bottom())};
      InvalidateRect(window, &changed, FALSE);
    } else {
      InvalidateRect(window, nullptr, FALSE);
    }
    run.lastDrawn = drawn;
  } else {
    InvalidateRect(window, nullptr, FALSE);
  }
  tellReaders(run, window);
}

// Where a mouse message happened, in the window's pixels: the message's own place, not
// the pointer's now, so that a quick stroke keeps where it began.
ui::PointF messageAt(LPARAM lp) { return {static_cast<float>(GET_X_LPARAM(lp)), static_cast<float>(GET_Y_LPARAM(lp))}; }

// The same place on the screen, for the selection over the frozen screen (the window starts
// at the virtual screen's corner, left of or above the primary monitor it may be negative).
Point screenAt(const editorRun& run, ui::PointF w, annotate::point inPicture) {
  if (run.scrolling) return {static_cast<int>(std::floor(inPicture.x)), static_cast<int>(std::floor(inPicture.y))};
  return {run.screen.x0 + static_cast<int>(w.x), run.screen.y0 + static_cast<int>(w.y)};
}

bool held(int vk) { return GetKeyState(vk) < 0; }

void end(editorRun& run, HWND window, editorOutcome outcome) {
  if (outcome == editorOutcome::none) return;
  if (outcome == editorOutcome::finish || outcome == editorOutcome::copy || outcome == editorOutcome::save ||
      outcome == editorOutcome::pin) {
    // A long screenshot has no place on the screen.
    run.out = capturedPicture{
        .image = ui::exportMarked(run.scrolling ? run.original.image : pictureInSelection(run), run.model.marks(),
                                  *run.text, *run.masks),
        .place = run.scrolling ? Rect{} : run.model.selection(),
        .dpi = static_cast<int>(run.dpi)};
  }
  run.done = outcome;
  DestroyWindow(window);
}

void press(editorRun& run, HWND window, std::size_t index) {
  if (index >= run.bar.buttons.size() || !run.bar.buttons[index].enabled) return;
  const ui::barButton b = run.bar.buttons[index];
  using ui::barAction;
  // A text being typed is kept before anything else happens.
  if (run.model.typing() && b.action != barAction::colour && b.action != barAction::width)
    (void)run.model.key(annotate::editorKeys::enter, false, false);
  switch (b.action) {
    case barAction::tool: run.model.chooseTool(annotate::tools[static_cast<std::size_t>(b.index)].kind); break;
    case barAction::colour: run.model.chooseColour(b.index); break;
    case barAction::width: {
      const auto s = run.model.marks().selected();
      const bool texts = run.model.tools().current == tool::text || (s && run.model.marks().marks()[*s].kind == tool::text);
      if (texts) run.model.wheel(b.index - run.model.tools().textStep);
      else run.model.chooseWidth(b.index);
      break;
    }
    case barAction::undo: (void)run.model.key('Z', true, false); break;
    case barAction::redo: (void)run.model.key('Y', true, false); break;
    case barAction::pin: return end(run, window, editorOutcome::pin);
    case barAction::copy: return end(run, window, editorOutcome::copy);
    case barAction::save: return end(run, window, editorOutcome::save);
    case barAction::cancel: return end(run, window, editorOutcome::cancel);
    case barAction::finish: return end(run, window, editorOutcome::finish);
  }
  redraw(run, window);
}

void moveFocus(editorRun& run, bool back) {
  const std::size_t n = run.bar.buttons.size();
  if (n == 0) return;
  std::size_t at = run.focused ? *run.focused : (back ? 0 : n - 1);
  for (std::size_t step = 0; step < n; ++step) {
    at = back ? (at + n - 1) % n : (at + 1) % n;
    if (run.bar.buttons[at].enabled) {
      run.focused = at;
      return;
    }
  }
}

void placeComposition(const editorRun& run, HWND window) {
  const auto caret = caretRect(run);
  if (!caret) return;
  if (HIMC imc = ImmGetContext(window)) {
    COMPOSITIONFORM form{CFS_POINT, {static_cast<LONG>(caret->x), static_cast<LONG>(caret->y)}, {}};
    ImmSetCompositionWindow(imc, &form);
    ImmReleaseContext(window, imc);
  }
}

void typed(editorRun& run, HWND window, const std::wstring& text) {
  if (!run.model.typing() || text.empty()) return;
  run.model.type(utf8String(text));
  redraw(run, window);
}

LRESULT CALLBACK editorMessage(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  editorRun* active = activeEditor.load();
  if (!active) return DefWindowProcW(window, message, wp, lp);
  editorRun& run = *active;
  switch (message) {
    case WM_GETOBJECT:
      if (run.reader.link) {
        if (const LRESULT r = answerGetObject(run.reader.link, wp, lp)) return r;
      }
      break;
    case WM_DESTROY:
      run.destroyed = true;
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      end(run, window, editorOutcome::cancel);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
             run.renderer->surface(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SIZE:
      if (run.scrolling && LOWORD(lp) > 0 && HIWORD(lp) > 0) {
        run.client = {LOWORD(lp), HIWORD(lp)};
        if (run.renderer->prepare({run.client.x, run.client.y}, 96)) redraw(run, window);
      }
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        const ui::PointF w{static_cast<float>(p.x), static_cast<float>(p.y)};
        const bool onBar = run.bar.box.contains(w);
        const bool moving = run.model.adjusting() && viewRect(run).contains(w);
        SetCursor(LoadCursorW(nullptr, onBar ? IDC_ARROW : moving ? IDC_SIZEALL : IDC_CROSS));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN: {
      const ui::PointF w = messageAt(lp);
      if (run.bar.box.contains(w)) {
        if (const auto b = ui::barButtonAt(run.bar, w)) press(run, window, *b);
        return 0;
      }
      if (run.scrolling && !viewRect(run).contains(w)) return 0;
      const annotate::point p = pictureAt(run, w);
      run.model.press(p, screenAt(run, w, p), held(VK_SHIFT));
      SetCapture(window);
      redraw(run, window);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const ui::PointF w = messageAt(lp);
      if (GetCapture() == window) {
        const annotate::point p = pictureAt(run, w);
        run.model.drag(p, screenAt(run, w, p), held(VK_SHIFT));
        redraw(run, window);
      } else {
        const auto over = ui::barButtonAt(run.bar, w);
        if (over != run.hovered) {
          run.hovered = over;
          redraw(run, window);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == window) {
        const ui::PointF w = messageAt(lp);
        const annotate::point p = pictureAt(run, w);
        run.model.release(p, screenAt(run, w, p), held(VK_SHIFT));
        ReleaseCapture();
        redraw(run, window);
      }
      return 0;
    case WM_CAPTURECHANGED:
      return 0;
    case WM_LBUTTONDBLCLK: {
      const ui::PointF w = messageAt(lp);
      if (run.bar.box.contains(w)) {
        if (const auto b = ui::barButtonAt(run.bar, w)) press(run, window, *b);
        return 0;
      }
      const annotate::point p = pictureAt(run, w);
      // A long screenshot's picture starts at its top left pixel like any other.
      end(run, window, viewRect(run).contains(w) ? run.model.doubleClick(p) : editorOutcome::none);
      return 0;
    }
    case WM_RBUTTONUP: {
      editorOutcome o = run.model.rightClick();
      if (run.scrolling && o == editorOutcome::repick) o = editorOutcome::none;  // nothing to pick again
      if (o != editorOutcome::none) return end(run, window, o), 0;
      redraw(run, window);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      if (!run.scrolling) {
        run.model.wheel(notches);
      } else if (held(VK_CONTROL)) {
        // Zoomed about the pointer: the picture pixel under it stays there.
        POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ScreenToClient(window, &at);
        const ui::PointF w{static_cast<float>(at.x), static_cast<float>(at.y)};
        const annotate::point before = pictureAt(run, w);
        run.zoom = std::clamp(run.zoom * std::pow(1.25f, static_cast<float>(notches)), 0.1f, 8.f);
        const ui::RectF view = viewRect(run);
        run.scrollX = before.x - (w.x - view.x) / run.zoom;
        run.scrollY = before.y - (w.y - view.y) / run.zoom;
      } else if (held(VK_SHIFT)) {
        run.scrollX -= notches * 120.0 / run.zoom;
      } else {
        run.scrollY -= notches * 120.0 / run.zoom;
      }
      redraw(run, window);
      return 0;
    }
    case WM_KEYDOWN: {
      const unsigned vk = static_cast<unsigned>(wp);
      const bool ctrl = held(VK_CONTROL), shift = held(VK_SHIFT);
      if (!run.model.typing()) {
        if (vk == VK_TAB) {
          moveFocus(run, shift);
          redraw(run, window);
          return 0;
        }
        if ((vk == VK_SPACE || vk == VK_RETURN) && run.focused) {
          press(run, window, *run.focused);
          return 0;
        }
        if (!ctrl && vk >= '1' && vk <= '3') {
          run.output = static_cast<outputChoice>(vk - '1');
          redraw(run, window);
          return 0;
        }
        if (run.scrolling && (vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END)) {
          const double page = viewRect(run).height / run.zoom * 0.9;
          run.scrollY = vk == VK_PRIOR ? run.scrollY - page
                        : vk == VK_NEXT ? run.scrollY + page
                        : vk == VK_HOME ? 0
                                        : run.original.image.height();
          redraw(run, window);
          return 0;
        }
      }
      const editorOutcome o = run.model.key(vk, ctrl, shift);
      if (o != editorOutcome::none) return end(run, window, o), 0;
      redraw(run, window);
      return 0;
    }
    case WM_CHAR: {
      const auto unit = static_cast<wchar_t>(wp);
      if (IS_HIGH_SURROGATE(unit)) {
        run.highSurrogate = unit;
        return 0;
      }
      if (IS_LOW_SURROGATE(unit)) {
        if (run.highSurrogate) typed(run, window, {std::exchange(run.highSurrogate, 0), unit});
        return 0;
      }
      run.highSurrogate = 0;
      if (unit >= 0x20 && unit != 0x7F) typed(run, window, std::wstring(1, unit));
      return 0;
    }
    case WM_IME_STARTCOMPOSITION: placeComposition(run, window); break;
    case WM_IME_COMPOSITION:
      if (lp & GCS_RESULTSTR) {
        typed(run, window, committedText(window));
        // Handled whole: no WM_IME_CHAR/WM_CHAR copies of the same characters.
        if (!(lp & (GCS_COMPSTR | GCS_COMPATTR))) return 0;
      }
      placeComposition(run, window);
      break;
    case pressForReader:
      press(run, window, static_cast<std::size_t>(wp));
      return 0;
  }
  return DefWindowProcW(window, message, wp, lp);
}

Status registerEditorClass() {
  return registerWindowClass(editorClass, editorMessage, IDC_CROSS, CS_DBLCLKS, "无法注册标注窗口: %w");
}

// The monitor a region stands on (by its centre), holding the region whole.
Rect monitorOf(Rect r, Rect screen) {
  HMONITOR monitor = MonitorFromPoint(POINT{r.x0 + r.width() / 2, r.y0 + r.height() / 2}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  Rect m = screen;
  if (monitor && GetMonitorInfoW(monitor, &info))
    m = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
  return m.unite(r).intersect(screen);
}

}  // namespace

namespace {

// What both editors hold alike: the picture, where its output was left, the DPI its marks
// follow, and their own measurer and renderer.
void holdPicture(editorRun& run, const capturedPicture& picture, const selection& picked, unsigned dpi,
                 std::unique_ptr<DirectWriteText>& text, std::unique_ptr<Direct2DRenderer> renderer) {
  run.original = picture;
  run.output = picked.output;
  run.dpi = dpi;
  run.text = text.get();
  run.renderer = std::move(renderer);
  run.masks = std::make_unique<TextMaskCache>(*run.text);
  run.model.measureText = [&run](mark& m) { measureText(*run.text, m); };
}

app::editedPicture outcomeOf(editorRun& run) {
  app::editedPicture edited{.end = run.done.value_or(editorOutcome::cancel), .picture = {}, .output = run.output};
  if (run.out) edited.picture = std::move(*run.out);
  return edited;
}

// A long screenshot: in a window of its own on the monitor where it was taken, scrolled
// with the wheel, zoomed with Ctrl and the wheel, the rectangle in hand (it is marked, not
// cropped).
Result<app::editedPicture> editLongPicture(const capturedPicture& picture, const selection& picked) {
  const Rect whole{0, 0, picture.image.width(), picture.image.height()};
  const unsigned dpi = picked.dpi > 0 ? static_cast<unsigned>(picked.dpi) : 96;
  auto text = DirectWriteText::create();
  if (!text) return failed(text);
  auto renderer = Direct2DRenderer::create(**text);
  if (!renderer) return failed(renderer);

  editorRun run(whole, whole, dpi);
  run.scrolling = true;
  run.region = false;
  holdPicture(run, picture, picked, dpi, *text, std::move(*renderer));
  if (const Rect b = picture.image.bounds(); b.x0 != 0 || b.y0 != 0) {
    // Its pixels counted from its top left pixel, as the marks are.
    RgbaImage packed(b.width(), b.height());
    for (int y = 0; y < b.height(); ++y)
      std::memcpy(packed.row(y), picture.image.row(b.y0 + y), static_cast<std::size_t>(b.width()) * 4);
    run.original.image = std::move(packed);
  }
  run.model.chooseTool(tool::rectangle);
  activeEditor.store(&run);
  const scopeExit inactive([] { activeEditor.store(nullptr); });

  if (auto registered = registerEditorClass(); !registered) return failed(registered);
  const Point centre = picked.rect.empty() ? cursorPosition()
                                           : Point{(picked.rect.x0 + picked.rect.x1) / 2, (picked.rect.y0 + picked.rect.y1) / 2};
  const Rect work = monitorWorkArea(centre, virtualScreen());
  const int width = work.width() * 4 / 5, height = work.height() * 9 / 10;
  HWND window = CreateWindowExW(0, editorClass, winString(longEditorTitle).c_str(), WS_OVERLAPPEDWINDOW,
                                work.x0 + (work.width() - width) / 2, work.y0 + (work.height() - height) / 2, width,
                                height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return fail(systemFailure("无法显示标注窗口: %w"));
  run.reader.attach(window);
  const scopeExit destroy([&] { dropModalWindow(window, run.destroyed); });
  run.barDpi = windowDpi(window);
  RECT client{};
  GetClientRect(window, &client);
  run.client = {client.right, client.bottom};
  if (!run.renderer->prepare({run.client.x, run.client.y}, 96)) return fail("无法准备标注的绘制");
  // The picture's width fits the window at first; a narrow one is shown at its own size.
  placeBar(run);
  run.zoom = std::min(1.f, viewRect(run).width / static_cast<float>(std::max(1, whole.width())));
  redraw(run, window);
  if (auto ran = runModalWindow(window, "标注窗口出错: %w"); !ran) return failed(ran);
  if (run.err) return fail(std::move(*run.err));
  return outcomeOf(run);
}

// A screenshot, over the screen frozen as it was picked.
Result<app::editedPicture> editOverScreen(const capturedPicture& picture, const selection& picked) {
  const Rect screen = virtualScreen();
  const bool region = !picked.target;
  // A window's picture is where the window is, its off-screen parts included.
  const Rect place = region ? picked.rect
                            : Rect::fromSize(picture.place.x0, picture.place.y0, picture.image.width(),
                                             picture.image.height());
  const Rect limit = region ? monitorOf(picked.rect, screen) : place;
  const unsigned dpi = picked.dpi > 0 ? static_cast<unsigned>(picked.dpi) : 96;

  // This thread's own measurer: the UI thread's is not to be shared.
  auto text = DirectWriteText::create();
  if (!text) return failed(text);
  auto frozen = captureDesktop(screen);
  if (!frozen) return failed(frozen);
  auto renderer = Direct2DRenderer::create(**text);
  if (!renderer) return failed(renderer);
  if (!(*renderer)->prepare({screen.width(), screen.height()}, 96)) return fail("无法准备标注的绘制");

  editorRun run(place, limit, dpi);
  run.screen = screen;
  run.monitor = monitorOf(place.intersect(screen).empty() ? picked.rect : place.intersect(screen), screen);
  run.frozen = std::move(*frozen);
  if (region) {
    // The grab itself where it was taken, so that an unchanged selection gives it back
    // exactly, whatever changed on the screen since.
    const Rect at = place.intersect(screen);
    for (int y = at.y0; y < at.y1 && y - place.y0 < picture.image.height(); ++y)
      std::memcpy(run.frozen.at(at.x0 - screen.x0, y - screen.y0), picture.image.at(at.x0 - place.x0, y - place.y0),
                  static_cast<std::size_t>(std::min(at.width(), picture.image.width() - (at.x0 - place.x0))) * 4);
  }
  run.region = region;
  holdPicture(run, picture, picked, dpi, *text, std::move(*renderer));
  // A region is the frozen screen's own pixels; where a window was grabbed its picture
  // shows, covered parts included.
  run.dimmed.resize(static_cast<std::size_t>(screen.width()) * screen.height() * 4);
  for (int y = 0; y < screen.height(); ++y) {
    const std::uint8_t* from = run.frozen.row(y);
    std::uint8_t* to = run.dimmed.data() + static_cast<std::size_t>(y) * screen.width() * 4;
    for (int x = 0; x < screen.width() * 4; x += 4)
      to[x] = from[x + 2] / 2, to[x + 1] = from[x + 1] / 2, to[x + 2] = from[x] / 2, to[x + 3] = 255;
  }
  activeEditor.store(&run);
  const scopeExit inactive([] { activeEditor.store(nullptr); });

  if (auto registered = registerEditorClass(); !registered) return failed(registered);
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, editorClass, winString(editorTitle).c_str(), WS_POPUP,
                                screen.x0, screen.y0, screen.width(), screen.height(), nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) return fail(systemFailure("无法显示标注窗口: %w"));
  run.reader.attach(window);
  const scopeExit destroy([&] { dropModalWindow(window, run.destroyed); });
  redraw(run, window);
  if (auto ran = runModalWindow(window, "标注窗口出错: %w"); !ran) return failed(ran);
  if (run.err) return fail(std::move(*run.err));
  return outcomeOf(run);
}

}  // namespace

Result<app::editedPicture> editPicture(const capturedPicture& picture, const selection& picked) {
  // A long screenshot is taller than the screen: it has no place there.
  return picture.place.empty() ? editLongPicture(picture, picked) : editOverScreen(picture, picked);
}

}  // namespace scrollcap::win
