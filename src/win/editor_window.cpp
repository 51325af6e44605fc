#include "win/editor_window.h"

#include <windows.h>
#include <windowsx.h>
#include <imm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "core/scope_exit.h"
#include "ui/editor_bar.h"
#include "ui/markup_paint.h"
#include "win/accessible_object.h"
#include "win/d2d_renderer.h"
#include "win/gdi_capture.h"
#include "win/markup_export.h"
#include "win/modal_window.h"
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
  capturedPicture original;   // the grab
  bool region = true;         // a region over the frozen screen, else a window's own picture
  outputChoice output = saveOnly;
  unsigned dpi = 96;
  DirectWriteText* text = nullptr;
  std::unique_ptr<Direct2DRenderer> renderer;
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

void refreshRedacted(editorRun& run, const std::vector<mark>& shown) {
  std::vector<mark> hiding;
  for (const mark& m : shown)
    if (m.kind == tool::mosaic || m.kind == tool::blur) hiding.push_back(m);
  const Rect sel = run.model.selection();
  if (!run.redacted.empty() && sel == run.redactedAt && hiding == run.redactedFor) return;
  run.redacted = pictureInSelection(run);
  redactMarks(run.redacted, hiding);
  run.redactedFor = std::move(hiding);
  run.redactedAt = sel;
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
  const ui::Font font{ui::markFontFamily, static_cast<float>(m.textSize), 400};
  const std::size_t lastBreak = m.text.rfind('\n');
  const std::string last = lastBreak == std::string::npos ? m.text : m.text.substr(lastBreak + 1);
  const float line = run.text->lineHeight(font);
  const float lines = static_cast<float>(std::count(m.text.begin(), m.text.end(), '\n'));
  const Rect sel = run.model.selection();
  const float x = static_cast<float>(sel.x0 - run.screen.x0 + m.points.front().x) + run.text->width(last, font);
  const float y = static_cast<float>(sel.y0 - run.screen.y0 + m.points.front().y) + lines * line;
  return ui::RectF{x, y, std::max(1.f, scaleOf(run)), line};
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
  run.reader.update(std::move(nodes), {run.screen.x0, run.screen.y0}, windowHasFocus(window));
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

// Draws the frame into the surface and has the window show it.
void redraw(editorRun& run, HWND window) {
  const Rect sel = run.model.selection();
  run.bar = ui::layoutEditorBar(run.model, run.screen, run.monitor, run.dpi, *run.text);
  run.bar.buttons.back().tip += " · " + outputLabel(run.output);
  if (run.focused && *run.focused >= run.bar.buttons.size()) run.focused.reset();
  const std::vector<mark> shown = shownMarks(run);
  refreshRedacted(run, shown);

  const int width = run.screen.width(), height = run.screen.height();
  std::uint8_t* surface = run.renderer->pixels();
  std::memcpy(surface, run.dimmed.data(), run.dimmed.size());
  const Rect bright = sel.intersect(run.screen);
  for (int y = bright.y0; y < bright.y1; ++y) {
    const std::uint8_t* from = run.redacted.at(bright.x0 - sel.x0, y - sel.y0);
    std::uint8_t* to = surface + (static_cast<std::size_t>(y - run.screen.y0) * width + (bright.x0 - run.screen.x0)) * 4;
    for (int x = 0; x < bright.width() * 4; x += 4) to[x] = from[x + 2], to[x + 1] = from[x + 1], to[x + 2] = from[x];
  }
  (void)height;

  std::vector<ui::DrawCommand> commands;
  const ui::PointF origin{static_cast<float>(sel.x0 - run.screen.x0), static_cast<float>(sel.y0 - run.screen.y0)};
  commands.push_back({.type = T::pushClip, .rect = {origin.x, origin.y, static_cast<float>(sel.width()),
                                                     static_cast<float>(sel.height())}});
  int number = 0;
  for (const mark& m : shown) {
    if (m.kind == tool::number) ++number;
    ui::paintMark(m, number, 1, origin, *run.text, commands);
  }
  if (const auto caret = caretRect(run)) {
    const mark& m = *run.model.preview();
    commands.push_back({.type = T::fillRect,
                        .rect = *caret,
                        .color = {static_cast<std::uint8_t>(m.colour >> 16), static_cast<std::uint8_t>(m.colour >> 8),
                                  static_cast<std::uint8_t>(m.colour), 255}});
  }
  commands.push_back({.type = T::popClip});
  paintSelection(run, commands);
  ui::paintEditorBar(run.bar, run.hovered, run.focused, run.dpi, *run.text, commands);
  (void)run.renderer->drawOver(commands);  // a frame that failed leaves the last one showing
  InvalidateRect(window, nullptr, FALSE);
  tellReaders(run, window);
}



// Where a mouse message happened: its client coordinates are the window's, which starts at
// the virtual screen's corner (left of or above the primary monitor it may be negative).
// The message's own place, not the pointer's now: a quick stroke keeps where it began.
Point messageAt(const editorRun& run, LPARAM lp) {
  return {run.screen.x0 + GET_X_LPARAM(lp), run.screen.y0 + GET_Y_LPARAM(lp)};
}

annotate::point pictureAt(const editorRun& run, Point screen) {
  const Rect sel = run.model.selection();
  return {static_cast<double>(screen.x - sel.x0), static_cast<double>(screen.y - sel.y0)};
}

ui::PointF windowAt(const editorRun& run, Point screen) {
  return {static_cast<float>(screen.x - run.screen.x0), static_cast<float>(screen.y - run.screen.y0)};
}

bool held(int vk) { return GetKeyState(vk) < 0; }

void end(editorRun& run, HWND window, editorOutcome outcome) {
  if (outcome == editorOutcome::none) return;
  if (outcome == editorOutcome::finish || outcome == editorOutcome::copy || outcome == editorOutcome::save) {
    auto marked = exportMarked(pictureInSelection(run), run.model.marks(), *run.text);
    if (!marked) {
      run.err = Error::wrap("无法绘制标注: %w", marked.error());
    } else {
      run.out = capturedPicture{.image = std::move(*marked), .place = run.model.selection(), .dpi = static_cast<int>(run.dpi)};
    }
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
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        const Point at = cursorPosition();
        const bool onBar = run.bar.box.contains(windowAt(run, at));
        const bool moving = run.model.adjusting() && run.model.selection().contains(at);
        SetCursor(LoadCursorW(nullptr, onBar ? IDC_ARROW : moving ? IDC_SIZEALL : IDC_CROSS));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN: {
      const Point at = messageAt(run, lp);
      if (run.bar.box.contains(windowAt(run, at))) {
        if (const auto b = ui::barButtonAt(run.bar, windowAt(run, at))) press(run, window, *b);
        return 0;
      }
      run.model.press(pictureAt(run, at), at, held(VK_SHIFT));
      SetCapture(window);
      redraw(run, window);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const Point at = messageAt(run, lp);
      if (GetCapture() == window) {
        run.model.drag(pictureAt(run, at), at, held(VK_SHIFT));
        redraw(run, window);
      } else {
        const auto over = ui::barButtonAt(run.bar, windowAt(run, at));
        if (over != run.hovered) {
          run.hovered = over;
          redraw(run, window);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == window) {
        const Point at = messageAt(run, lp);
        run.model.release(pictureAt(run, at), at, held(VK_SHIFT));
        ReleaseCapture();
        redraw(run, window);
      }
      return 0;
    case WM_CAPTURECHANGED:
      return 0;
    case WM_LBUTTONDBLCLK: {
      const Point at = messageAt(run, lp);
      if (run.bar.box.contains(windowAt(run, at))) {
        if (const auto b = ui::barButtonAt(run.bar, windowAt(run, at))) press(run, window, *b);
        return 0;
      }
      end(run, window, run.model.doubleClick(pictureAt(run, at)));
      return 0;
    }
    case WM_RBUTTONUP: {
      const editorOutcome o = run.model.rightClick();
      if (o != editorOutcome::none) return end(run, window, o), 0;
      redraw(run, window);
      return 0;
    }
    case WM_MOUSEWHEEL:
      run.model.wheel(GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
      redraw(run, window);
      return 0;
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
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = editorMessage;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
  wc.lpszClassName = editorClass;
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail(systemFailure("无法注册标注窗口: %w"));
  return {};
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

Result<app::editedPicture> editPicture(const capturedPicture& picture, const selection& picked) {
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
  run.original = picture;
  run.region = region;
  run.output = picked.output;
  run.dpi = dpi;
  run.text = text->get();
  run.renderer = std::move(*renderer);
  run.model.measureText = [&run](mark& m) { measureText(*run.text, m); };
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
  const editorOutcome outcome = run.done.value_or(editorOutcome::cancel);
  app::editedPicture edited{.end = outcome, .picture = {}, .output = run.output};
  if (run.out) edited.picture = std::move(*run.out);
  return edited;
}

}  // namespace scrollcap::win
