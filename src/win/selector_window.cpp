#include "win/selector_window.h"

#include <windows.h>
#include <dwmapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "core/selection/magnifier.h"
#include "win/accessible_object.h"
#include "win/clipboard.h"
#include "win/dpi.h"
#include "core/scope_exit.h"
#include "win/gdi_capture.h"
#include "win/handle.h"
#include "win/modal_window.h"
#include "win/overlay_surface.h"
#include "win/screen_procs.h"
#include "win/win_string.h"
#include "win/window_target.h"

namespace scrollcap::win {
namespace {

constexpr UINT_PTR countdownTimer = 1;
constexpr UINT countdownPeriodMs = 50;
constexpr COLORREF hintTextColour = 0x00FAFAFA;

// The running overlay: the picking logic, its pixels, what to report and what readers hear.
struct selectorRun {
  selector logic;
  overlaySurface* surface = nullptr;
  // With the magnifier: the screen as the overlay opened, which it enlarges, and the colour
  // last copied with C while the pointer stays on its pixel.
  std::optional<RgbaImage> screenShot;
  Point copiedAt{-1, -1};
  std::optional<Error> err;
  bool destroyed = false;
  // What a screen reader hears: its title, and the hint line (or the countdown card) as the
  // description.
  windowReader reader{"Scrollcap · 选择范围", true};
};

// The window procedure carries no context; one overlay runs at a time.
std::atomic<selectorRun*> activeSelector{nullptr};

Error systemFailure(const char* format) {
  return Error::wrap(format, Error(systemMessage(GetLastError()), errorKind::system));
}

Point surfaceOrigin(const selectorRun& run) { return {run.logic.screen.x0, run.logic.screen.y0}; }

Rect toSurface(const selectorRun& run, Rect r) {
  const Point o = surfaceOrigin(run);
  return Rect{r.x0 - o.x, r.y0 - o.y, r.x1 - o.x, r.y1 - o.y};
}

void paintHint(selectorRun& run) {
  overlaySurface& s = *run.surface;
  const selector& logic = run.logic;
  const std::string text = hintLine(logic.mode, logic.output, logic.preview, logic.canAnnotate && logic.annotate);
  run.reader.describe(text);
  const std::wstring line = winString(text);
  const Point cursor = cursorPosition();
  const Rect work = monitorWorkArea(cursor, logic.screen);
  const hintMetrics m = hintMetricsAt(monitorDpiAt(cursor.x, cursor.y));

  const unique_font font = overlayFont(m.fontHeight, 500);
  std::optional<scopedSelection> selectedFont;
  if (font) selectedFont.emplace(s.dc, font.get());
  SIZE extent{};
  GetTextExtentPoint32W(s.dc, line.data(), static_cast<int>(line.size()), &extent);
  const hintBubble b = hintBubbleFor(m, work, logic.screen, {extent.cx, extent.cy});
  if (!b.bubble.empty()) {
    s.fill(b.bubble, overlayColour::bubble);
    const int saved = SaveDC(s.dc);
    IntersectClipRect(s.dc, b.bubble.x0, b.bubble.y0, b.bubble.x1, b.bubble.y1);
    SetTextColor(s.dc, hintTextColour);
    SetBkMode(s.dc, TRANSPARENT);
    TextOutW(s.dc, b.text.x, b.text.y, line.data(), static_cast<int>(line.size()));
    RestoreDC(s.dc, saved);
    procs().gdiFlush();
    s.restoreAlpha(b.bubble, false);
  }
}

void paintCountdown(selectorRun& run) {
  overlaySurface& s = *run.surface;
  const Rect area = toSurface(run, run.logic.countArea).intersect(s.pixels.bounds());
  if (area.empty()) return;
  const Rect& onScreen = run.logic.countArea;
  const cardLayout card =
      cardLayoutFor(area, monitorDpiAt((onScreen.x0 + onScreen.x1) / 2, (onScreen.y0 + onScreen.y1) / 2));
  s.fillRounded(card.card, card.radius, overlayColour::card);
  const std::string texts[] = {"即将开始录屏", std::to_string(run.logic.countSeconds), run.logic.videoHint, "Esc 取消"};
  run.reader.describe(texts[0] + " " + texts[1] + " · " + texts[2] + " · " + texts[3]);
  for (std::size_t i = 0; i < card.rows.size(); ++i) {
    const cardRow& row = card.rows[i];
    s.centerText(texts[i], row.box, row.fontHeight, row.weight, row.colour);
  }
}

// The pixel under the pointer, in the screen shot's coordinates, if it is on the screen.
std::optional<Point> magnifiedPixel(const selectorRun& run) {
  if (!run.screenShot) return std::nullopt;
  const Point cursor = cursorPosition();
  const Point at{cursor.x - run.logic.screen.x0, cursor.y - run.logic.screen.y0};
  if (!run.screenShot->bounds().contains(at)) return std::nullopt;
  return at;
}

// Beside the pointer: its pixels enlarged, and under them where it is, the size of the
// drag, and the colour both ways.
void paintMagnifierPanel(selectorRun& run) {
  const auto at = magnifiedPixel(run);
  if (!at) return;
  overlaySurface& s = *run.surface;
  const Point cursor = cursorPosition();
  const unsigned dpi = monitorDpiAt(cursor.x, cursor.y);
  const Rect box = magnifierBox(*at, s.pixels.bounds(), dpi);
  paintMagnifier(s.pixels, box, *run.screenShot, *at);

  const std::uint8_t* pixel = run.screenShot->at(at->x, at->y);
  std::vector<std::string> lines{std::to_string(cursor.x) + ", " + std::to_string(cursor.y)};
  if (run.logic.dragging && !run.logic.marked.empty())
    lines.push_back(std::to_string(run.logic.marked.width()) + " × " + std::to_string(run.logic.marked.height()));
  lines.push_back(rgbText(pixel));
  lines.push_back(*at == run.copiedAt ? "已复制 " + hexText(pixel) : hexText(pixel) + "  ·  C 复制");

  const int fontHeight = std::max(12, static_cast<int>(12 * dpi / 96));
  const unique_font font = overlayFont(fontHeight, 400);
  std::optional<scopedSelection> selectedFont;
  if (font) selectedFont.emplace(s.dc, font.get());
  int width = box.width();
  std::vector<std::wstring> wide;
  for (const std::string& line : lines) {
    wide.push_back(winString(line));
    SIZE extent{};
    GetTextExtentPoint32W(s.dc, wide.back().data(), static_cast<int>(wide.back().size()), &extent);
    width = std::max(width, static_cast<int>(extent.cx) + fontHeight);
  }
  const int lineHeight = fontHeight + fontHeight / 3, pad = fontHeight / 3;
  const int height = static_cast<int>(lines.size()) * lineHeight + 2 * pad;
  int y = box.y1;
  if (y + height > s.pixels.height) y = box.y0 - height;
  const int x = std::clamp(box.x0, 0, std::max(0, s.pixels.width - width));
  const Rect panel = Rect::fromSize(x, y, width, height).intersect(s.pixels.bounds());
  if (panel.empty()) return;
  s.fill(panel, overlayColour::bubble);
  const int saved = SaveDC(s.dc);
  IntersectClipRect(s.dc, panel.x0, panel.y0, panel.x1, panel.y1);
  SetTextColor(s.dc, hintTextColour);
  SetBkMode(s.dc, TRANSPARENT);
  for (std::size_t i = 0; i < wide.size(); ++i)
    TextOutW(s.dc, x + fontHeight / 2, y + pad + static_cast<int>(i) * lineHeight, wide[i].data(),
             static_cast<int>(wide[i].size()));
  RestoreDC(s.dc, saved);
  procs().gdiFlush();
  s.restoreAlpha(panel, false);
}

Status paint(selectorRun& run, HWND window) {
  overlaySurface& s = *run.surface;
  const bool counting = run.logic.countSeconds > 0;
  paintFrame(s.pixels, s.dimRow, toSurface(run, run.logic.marked), counting);
  if (counting) {
    paintCountdown(run);
  } else {
    paintHint(run);
    paintMagnifierPanel(run);
  }
  POINT destination{run.logic.screen.x0, run.logic.screen.y0};
  SIZE size{s.size.x, s.size.y};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!procs().updateLayered(window, nullptr, &destination, &size, s.dc, &source, 0, &blend, ULW_ALPHA))
    return fail(systemFailure("无法显示透明选区: %w"));
  return {};
}

void complete(selectorRun& run, HWND window) {
  if (run.logic.bringsTargetForward()) SetForegroundWindow(hwndOf(run.logic.result.target));
  DestroyWindow(window);
}

void finish(selectorRun& run, HWND window) {
  switch (run.logic.finish()) {
    case finishStep::complete: complete(run, window); return;
    case finishStep::tooSmall:
      run.err = Error(recordingTooSmallText());
      DestroyWindow(window);
      return;
    case finishStep::countdown: break;
  }
  const Rect m = run.logic.marked;
  run.logic.countArea = monitorWorkArea({m.x0 + m.width() / 2, m.y0 + m.height() / 2}, run.logic.screen);
  run.logic.countSeconds = 3;
  if (auto painted = paint(run, window); !painted) {
    run.err = painted.error();
    DestroyWindow(window);
    return;
  }
  run.logic.countdown = std::chrono::steady_clock::now() + countdownLength;
  if (!procs().setTimer(window, countdownTimer, countdownPeriodMs, nullptr)) {
    run.err = systemFailure("无法启动录屏倒计时: %w");
    DestroyWindow(window);
  }
}

overlayEvent eventOf(UINT message) {
  switch (message) {
    case WM_KEYDOWN: return overlayEvent::key;
    case WM_SYSKEYDOWN: return overlayEvent::systemKey;
    case WM_MOUSEMOVE: return overlayEvent::mouseMove;
    case WM_LBUTTONDOWN: return overlayEvent::leftDown;
    case WM_LBUTTONUP: return overlayEvent::leftUp;
    case WM_RBUTTONDOWN: return overlayEvent::rightDown;
    case WM_RBUTTONUP: return overlayEvent::rightUp;
    case WM_MOUSEWHEEL: return overlayEvent::wheel;
    case WM_CAPTURECHANGED: return overlayEvent::captureChanged;
    case WM_TIMER: return overlayEvent::timer;
    case WM_CLOSE: return overlayEvent::close;
    default: return overlayEvent::other;
  }
}

LRESULT CALLBACK selectionMessage(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  selectorRun* run = activeSelector.load();
  if (!run) return DefWindowProcW(window, message, wp, lp);
  const overlayEvent event = eventOf(message);
  const bool keyMessage = event == overlayEvent::key || event == overlayEvent::systemKey;
  const int key = keyMessage ? static_cast<int>(wp) : 0;

  if (run->logic.counting()) {
    const countdownEffects e = run->logic.handleCountdown(
        event, key, event == overlayEvent::timer && wp == countdownTimer, std::chrono::steady_clock::now());
    if (e.handled) {
      if (e.cancel) {
        DestroyWindow(window);
      } else if (e.complete) {
        KillTimer(window, countdownTimer);
        complete(*run, window);
      } else if (e.repaint) {
        if (auto painted = paint(*run, window); !painted) {
          run->err = painted.error();
          DestroyWindow(window);
        }
      }
      return 0;
    }
  }

  switch (message) {
    case WM_GETOBJECT:
      if (run->reader.link) {
        if (const LRESULT r = answerGetObject(run->reader.link, wp, lp)) return r;
      }
      break;
    case WM_DESTROY:
      run->destroyed = true;
      PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_CAPTURECHANGED: {
      if (message == WM_KEYDOWN && wp == 'C') {
        if (const auto at = magnifiedPixel(*run)) {
          // The colour under the pointer as text, for a style sheet or a colour field.
          writeClipboardText(window, hexText(run->screenShot->at(at->x, at->y)));
          run->copiedAt = *at;
          (void)paint(*run, window);
          return 0;
        }
      }
      // Positions come from the cursor, never from the message: the message's are client
      // coordinates of a window that may start left of the primary monitor.
      const selectorEffects e = run->logic.handle(event, key, cursorPosition());
      if (e.setCapture) SetCapture(window);
      if (e.releaseCapture) ReleaseCapture();
      if (e.close) {
        DestroyWindow(window);
        return 0;
      }
      if (e.finish) finish(*run, window);
      // The magnifier follows the pointer.
      const bool follow = run->screenShot && event == overlayEvent::mouseMove && !run->destroyed;
      if (e.repaint || follow) (void)paint(*run, window);  // the overlay stays usable after a failed frame
      return 0;
    }
  }
  return DefWindowProcW(window, message, wp, lp);
}

Status registerSelectorClass() {
  return registerWindowClass(selectorClass, selectionMessage, IDC_CROSS, 0, "无法注册选区窗口: %w");
}

// Without a compositor (a session without DWM, Wine on X) the window system drops the
// overlay a moment after it was destroyed. Where the overlay was opaque over the pick (the
// green frame, or the hint bubble where it covers the frame) the screen showed exactly
// what was painted; once every such point shows something else, the overlay has left the
// picture. Bounded, for content that happens to match.
void waitUntilOffScreen(const selectorRun& run) {
  const auto samples = opaqueSamples(run.surface->pixels, toSurface(run, run.logic.marked));
  const Point origin = surfaceOrigin(run);
  if (samples.empty()) return;
  const unique_screen_dc screen(procs().getDC(nullptr));
  if (!screen) return;
  auto showsOverlay = [&](const screenSample& s) {
    const COLORREF painted = RGB(s.rgb >> 16 & 0xFF, s.rgb >> 8 & 0xFF, s.rgb & 0xFF);
    return GetPixel(screen.get(), s.at.x + origin.x, s.at.y + origin.y) == painted;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::any_of(samples.begin(), samples.end(), showsOverlay) && std::chrono::steady_clock::now() < deadline)
    Sleep(1);
}

}  // namespace

Result<selection> chooseTarget(selectionStyle mode, outputChoice output, bool foreground, std::string videoHint,
                               std::optional<bool> annotate, bool magnifier) {
  // A std::thread is its own system thread: the window and its queue stay on it.
  const Rect screen = virtualScreen();
  std::vector<windowTarget> windows = openWindows();
  auto surface = newOverlaySurface(screen.width(), screen.height());
  if (!surface) return failed(surface);

  selectorRun run;
  run.surface = surface->get();
  if (magnifier) {
    // What the magnifier enlarges: the screen before the overlay covers it. Without it the
    // overlay still picks.
    if (auto shot = captureDesktop(screen)) run.screenShot = std::move(*shot);
  }
  run.logic.screen = screen;
  run.logic.windows = std::move(windows);
  run.logic.mode = mode;
  run.logic.output = output;
  run.logic.foreground = foreground;
  run.logic.videoHint = std::move(videoHint);
  run.logic.canAnnotate = annotate.has_value();
  run.logic.annotate = annotate.value_or(false);
  run.logic.hover(cursorPosition());
  activeSelector.store(&run);
  const scopeExit inactive([] { activeSelector.store(nullptr); });

  if (auto registered = registerSelectorClass(); !registered) return failed(registered);
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, selectorClass,
                                L"Scrollcap · 选择范围", WS_POPUP, screen.x0, screen.y0, screen.width(),
                                screen.height(), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return fail(systemFailure("无法显示选区窗口: %w"));
  run.reader.attach(window);
  // Destroyed on every way out unless gone already. A window destroyed outside the loop
  // leaves its WM_QUIT behind, which would end this thread's next loop.
  const scopeExit destroy([&] { dropModalWindow(window, run.destroyed); });

  if (auto painted = paint(run, window); !painted) return failed(painted);
  if (auto ran = runModalWindow(window, "选区窗口出错: %w"); !ran) return failed(ran);
  // The caller captures next: the overlay must be out of the composition first.
  DwmFlush();
  waitUntilOffScreen(run);
  if (run.err) return fail(std::move(*run.err));
  return run.logic.result;
}

}  // namespace scrollcap::win
