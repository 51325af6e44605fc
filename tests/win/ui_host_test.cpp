// The toolkit hosted in a real Win32 window under the system's Direct2D and DirectWrite:
// what it paints reaches the screen, and real input reaches its elements.
#include <gtest/gtest.h>

#include <atomic>

#include <windows.h>
#include <commctrl.h>

#include "core/fs/atomic_write.h"
#include "core/image/png.h"
#include "win/gdi_capture.h"
#include "win/ui_host.h"
#include "win/win_string.h"
#include "win/win_test_util.h"
#include "win/window.h"

namespace scrollcap::win {
namespace {

using testing::pumpUntil;
using testing::sendKey;
using testing::sendMouse;

constexpr std::uint32_t background = 0xf7faf9, accent = 0x059669, card = 0xffffff;

ui::Theme sampleTheme(ui::Theme t) {
  t.fontFamily = "Microsoft YaHei UI";
  t.radius = 8;
  t.background = ui::colour("#f7faf9");
  t.surface = ui::colour("#ffffff");
  t.border = ui::colour("#e2e8f0");
  t.accent = ui::colour("#059669");
  t.hoveredAccent = ui::colour("#047857");
  t.pressedAccent = ui::colour("#065f46");
  t.text = ui::colour("#0f172a");
  return t;
}

const ui::Icon& plusIcon() {
  static const ui::Icon icon = *ui::parseSvgIcon(
      R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M9 4H6a2 2 0 0 0-2 2v3"/><line x1="9" y1="12" x2="15" y2="12"/><line x1="12" y1="9" x2="12" y2="15"/></svg>)");
  return icon;
}

std::uint32_t rgbAt(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.at(image.bounds().x0 + x, image.bounds().y0 + y);
  return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

void sendUnicode(std::wstring_view text) {
  for (wchar_t c : text) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wScan = in[1].ki.wScan = c;
    in[0].ki.dwFlags = KEYEVENTF_UNICODE;
    in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  }
}

// Saves a picture beside the test binary for a person to look at.
void saveArtefact(const RgbaImage& image, const char* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  const std::string path = utf8String(dir) + name;
  (void)atomicWrite(path, [&](OutputStream& out) { return encodePng(image, out); });
}

class UiHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Win32Window::create({.title = "Scrollcap UI sample",
                                     .width = 368,
                                     .height = 326,
                                     .frameless = true,
                                     .resizable = false,
                                     .alwaysOnTop = true,
                                     .skipTaskbar = true,
                                     .view = [this](ui::Context& c) { view(c); }});
    ASSERT_TRUE(made) << made.error().text();
    window = *made;
    window->setPosition(120, 90);
    window->show();
    window->focus();
    ASSERT_NE(window->content(), nullptr);
    POINT origin{0, 0};
    ClientToScreen(window->hwnd(), &origin);
    client = {origin.x, origin.y};
    const bool painted = pumpUntil([&] { return shows(8, 8, background); }, 10000);
    if (!painted) {
      if (auto image = captureDesktop({0, 0, 800, 600})) saveArtefact(*image, "ui_sample_failed.png");
    }
    ASSERT_TRUE(painted) << "the window never painted: " << std::hex << lastShown << " at " << std::dec << client.x
                         << "," << client.y;
  }

  void view(ui::Context& c) {
    c.setTheme(sampleTheme(c.theme()));
    const ui::Theme& t = c.theme();
    c.column({.fill = true, .padding = ui::Insets(18), .gap = 11, .background = t.background}, [&] {
      c.row({.gap = 10, .align = ui::Align::center}, [&] {
        c.box({.width = 36, .height = 36, .background = ui::colour("#ecfdf5"), .radius = 8}, [&] {
          c.icon(plusIcon(), {.width = 18, .height = 18, .margin = ui::Insets(9), .color = ui::colour("#047857")});
        });
        c.text("Scrollcap", {.fontSize = 16, .bold = true});
        c.spacer();
        c.button("设置");
      });
      c.divider();
      c.row({.gap = 8}, [&] {
        c.primaryButton("截图", {.height = 42, .grow = 1, .onClick = [this] { ++clicks; }});
        c.button("长截图", {.height = 42, .grow = 1, .tooltip = "开始 / 停止长截图"});
      });
      c.textInput(typed, {.accessibleName = "保存目录"});
      c.box(
          {.height = 40, .background = ui::colour("#ffffff"), .borderColor = t.border, .borderWidth = 1, .radius = 12},
          [&] { c.text("就绪：截图已保存到下载目录", {.margin = ui::Insets(10, 12), .fontSize = 13}); });
    });
  }

  // The element of the last frame with this text.
  ui::RectF rectOf(std::string_view text) {
    std::function<const ui::Element*(const ui::Element&)> find = [&](const ui::Element& e) -> const ui::Element* {
      if (e.text == text || e.style.accessibleName == text) return &e;
      for (const ui::Element& c : e.children)
        if (const ui::Element* f = find(c)) return f;
      return nullptr;
    };
    const ui::Element* e = find(window->content()->window().root());
    return e ? e->rect : ui::RectF{};
  }
  POINT screenPoint(ui::RectF r, float fx = 0.5f, float fy = 0.5f) const {
    return {client.x + static_cast<LONG>(r.x + r.width * fx), client.y + static_cast<LONG>(r.y + r.height * fy)};
  }
  bool shows(int x, int y, std::uint32_t rgb) {
    auto image = captureDesktop(Rect::fromSize(client.x + x, client.y + y, 1, 1));
    lastShown = image ? rgbAt(*image, 0, 0) : 0xdeadbeef;
    return image && rgbAt(*image, 0, 0) == rgb;
  }
  void clickAt(POINT p) {
    testing::movePointer(p.x, p.y);
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    sendMouse(MOUSEEVENTF_LEFTUP);
  }

  std::shared_ptr<Win32Window> window;
  POINT client{};
  std::uint32_t lastShown = 0;
  std::atomic<int> clicks = 0;
  std::string typed = "C:\\";
};

TEST_F(UiHostTest, SampleWindowRendersThemeAccentAndChineseText) {
  const ui::RectF shot = rectOf("截图");
  const ui::RectF status = rectOf("就绪：截图已保存到下载目录");
  ASSERT_GT(shot.width, 100);
  ASSERT_TRUE(pumpUntil([&] {
    return shows(static_cast<int>(shot.x) + 6, static_cast<int>(shot.y + shot.height / 2), accent);
  })) << "the primary button's accent never showed";

  auto image = captureDesktop(Rect::fromSize(client.x, client.y, 368, 326));
  ASSERT_TRUE(image) << image.error().text();
  saveArtefact(*image, "ui_sample.png");

  EXPECT_EQ(rgbAt(*image, 4, 4), background);
  EXPECT_EQ(rgbAt(*image, 363, 321), background);
  // Anti-aliased rounded corners: the corner pixel is neither the accent nor the background.
  const std::uint32_t corner = rgbAt(*image, static_cast<int>(shot.x), static_cast<int>(shot.y));
  EXPECT_NE(corner, accent);
  EXPECT_EQ(rgbAt(*image, static_cast<int>(shot.x) + 6, static_cast<int>(shot.y) + 21), accent);
  // The card inside the status box is white, its edge the border colour.
  EXPECT_EQ(rgbAt(*image, static_cast<int>(status.x) - 4, static_cast<int>(status.y) + 2), card);
  // Chinese text left marks: pixels that are neither card nor background in the status line
  // and white glyph pixels on the accent button.
  int ink = 0;
  for (int y = static_cast<int>(status.y); y < static_cast<int>(status.bottom()); ++y)
    for (int x = static_cast<int>(status.x); x < static_cast<int>(status.right()); ++x)
      if (rgbAt(*image, x, y) != card) ++ink;
  EXPECT_GT(ink, 150) << "the Chinese status text drew nothing";
  int onAccent = 0;
  for (int y = static_cast<int>(shot.y) + 8; y < static_cast<int>(shot.bottom()) - 8; ++y)
    for (int x = static_cast<int>(shot.x + shot.width / 2) - 20; x < static_cast<int>(shot.x + shot.width / 2) + 20;
         ++x)
      if (const std::uint32_t c = rgbAt(*image, x, y); (c >> 16) > 0xc0 && (c & 0xff) > 0xc0) ++onAccent;
  EXPECT_GT(onAccent, 10) << "the button label drew nothing";
  // The icon tile: its glyph is drawn in the ink colour over the tint.
  int glyph = 0;
  for (int y = 18; y < 54; ++y)
    for (int x = 18; x < 54; ++x)
      if (rgbAt(*image, x, y) == 0x047857) ++glyph;
  EXPECT_GT(glyph, 5) << "the icon drew nothing";
}

TEST_F(UiHostTest, ClickRunsTheButtonHandlerAndTypingEditsTheBoundText) {
  clickAt(screenPoint(rectOf("截图")));
  EXPECT_TRUE(pumpUntil([&] { return clicks.load() == 1; }, 5000)) << "the click never reached the button";
  // Pressed or hovered: the button shows the darker accent while the pointer is on it.
  const ui::RectF shot = rectOf("截图");
  EXPECT_TRUE(
      pumpUntil([&] { return shows(static_cast<int>(shot.x) + 6, static_cast<int>(shot.y) + 21, 0x047857); }, 5000));

  clickAt(screenPoint(rectOf("保存目录"), 0.9f));
  ASSERT_TRUE(pumpUntil(
      [&] {
        const ui::Element* f = window->content()->window().focused();
        return f && f->kind == ui::Kind::textInput;
      },
      5000))
      << "the click did not focus the text input";
  sendUnicode(L"下载x");
  sendKey(VK_BACK);
  sendUnicode(L"\\截图");
  EXPECT_TRUE(pumpUntil([&] { return typed == "C:\\下载\\截图"; }, 5000)) << typed;
  // Tab leaves the last field for the first control ("设置"), then the next ("截图");
  // Enter on the focused button clicks it.
  sendKey(VK_TAB);
  sendKey(VK_TAB);
  sendKey(VK_RETURN);
  EXPECT_TRUE(pumpUntil([&] { return clicks.load() == 2; }, 5000)) << "Enter on the focused button";
}

TEST_F(UiHostTest, HoveringAButtonShowsItsTooltip) {
  auto tooltipShown = [] {
    struct Search {
      bool found = false;
    } search;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
          wchar_t cls[64], text[128];
          GetClassNameW(h, cls, 64);
          if (lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0 || !IsWindowVisible(h)) return TRUE;
          TTTOOLINFOW current{sizeof current};
          current.lpszText = text;
          text[0] = 0;
          if (SendMessageW(h, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)) &&
              utf8String(text) == "开始 / 停止长截图")
            reinterpret_cast<Search*>(p)->found = true;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  };
  EXPECT_FALSE(tooltipShown());
  const POINT p = screenPoint(rectOf("长截图"));
  testing::movePointer(p.x, p.y);
  sendMouse(MOUSEEVENTF_MOVE);
  EXPECT_TRUE(pumpUntil(tooltipShown, 5000)) << "no tooltip for the hovered button";
  // Over a button without a tooltip, none is shown.
  const POINT q = screenPoint(rectOf("截图"));
  testing::movePointer(q.x, q.y);
  EXPECT_TRUE(pumpUntil([&] { return !tooltipShown(); }, 5000));
}

// A window moved to a monitor of another DPI (only real Windows with two such monitors
// sends it on its own): it takes the rectangle the system suggests and lays its content
// out again at the new scale, keeping its logical size and painting at the new size.
TEST_F(UiHostTest, ADpiChangeTakesTheSuggestedRectangleAndScalesTheContent) {
  testing::movePointer(1200, 760);  // nothing hovered: the button shows its plain accent
  const ui::SizeF logical = window->content()->window().size();
  const ui::RectF button = rectOf("截图");
  RECT before{};
  GetWindowRect(window->hwnd(), &before);
  RECT suggested{before.left, before.top, before.left + (before.right - before.left) * 2,
                 before.top + (before.bottom - before.top) * 2};
  SendMessageW(window->hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  RECT after{};
  GetWindowRect(window->hwnd(), &after);
  EXPECT_EQ(after.left, suggested.left);
  EXPECT_EQ(after.right, suggested.right);
  EXPECT_EQ(after.bottom, suggested.bottom);
  EXPECT_FLOAT_EQ(window->content()->scale(), 2.f);
  const ui::SizeF now = window->content()->window().size();
  EXPECT_NEAR(now.width, logical.width, 1);
  EXPECT_NEAR(now.height, logical.height, 1);
  EXPECT_EQ(rectOf("截图"), button) << "the layout is in logical units, the same at any DPI";
  // Painted at twice the size: the primary button's accent reaches twice as far.
  const ui::RectF b = rectOf("截图");
  EXPECT_TRUE(pumpUntil([&] {
    return shows(static_cast<int>((b.x + b.width - 3) * 2), static_cast<int>((b.y + b.height / 2) * 2), accent);
  })) << std::hex
      << lastShown;
}

TEST(FontFamily, MissingFamilyFallsBackToOneWithChinese) {
  const std::wstring family = resolveFontFamily("No Such Family 42");
  EXPECT_FALSE(family.empty());
  EXPECT_NE(family, L"No Such Family 42");
  // Whatever was chosen is installed and draws 截.
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -16;
  wcsncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  WORD glyph = 0xFFFF;
  GetGlyphIndicesW(dc, L"截", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  EXPECT_NE(glyph, 0xFFFF) << utf8String(family);
}

}  // namespace
}  // namespace scrollcap::win
