/*
 * Sets one look for a window and draws the shared pieces that use it. desktopTheme installs the
 * theme in the context and also returns it with the palette; the caller hands both to toolBrand
 * and settingCard, which take from them the colours they set explicitly. Under system high
 * contrast both sets come from the user's colours instead.
 */
#include "app/desktop_theme.h"

#include <cstdlib>

namespace scrollcap::app {
namespace {

constexpr const char* cropGlyphSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
    R"(stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M9 4H6a2 2 0 0 0-2 2v3"/>)"
    R"(<path d="M15 4h3a2 2 0 0 1 2 2v3"/>)"
    R"(<path d="M20 15v3a2 2 0 0 1-2 2h-3"/>)"
    R"(<path d="M4 15v3a2 2 0 0 0 2 2h3"/>)"
    R"(<line x1="9" y1="12" x2="15" y2="12"/>)"
    R"(<line x1="12" y1="9" x2="12" y2="15"/>)"
    R"(</svg>)";

}  // namespace

std::pair<ui::Theme, desktopPalette> desktopTheme(ui::Context& ctx) {
  // Starts from the context's current theme, so a field not assigned below keeps its value.
  ui::Theme t = ctx.theme();
  t.fontFamily = "Microsoft YaHei UI";
  t.radius = 8;
  t.dark = false;
  t.background = ui::colour("#f7faf9");
  t.surface = ui::colour("#ffffff");
  t.border = ui::colour("#e2e8f0");
  t.hoveredSurface = ui::colour("#ecfdf5");
  t.pressedSurface = ui::colour("#d1fae5");
  t.text = ui::colour("#0f172a");
  t.mutedText = ui::colour("#475569");
  t.accent = ui::colour("#059669");
  t.hoveredAccent = ui::colour("#047857");
  t.pressedAccent = ui::colour("#065f46");
  t.success = ui::colour("#047857");
  t.warning = ui::colour("#92400e");
  t.danger = ui::colour("#b91c1c");
  t.onAccent = ui::colour("#ffffff");
  // Copies of the accent, so they must follow its assignment. The high-contrast branch sets them
  // again for the same reason.
  t.focusRing = t.accent;
  t.inactiveAccent = t.accent;
  // The theme read above may be one that the high-contrast branch installed earlier; without the
  // reset its grayText would stay after the user leaves high contrast.
  t.disabledText.reset();
  if (const auto& system = ctx.systemColors()) {
    // High contrast: the user's colours everywhere, meaning carried by text and borders
    // rather than by shades that the chosen scheme may not tell apart.
    const ui::SystemColors& c = *system;
    t.background = c.window;
    t.surface = c.buttonFace;
    t.border = c.windowText;
    t.hoveredSurface = t.pressedSurface = c.buttonFace;
    t.text = t.mutedText = c.windowText;
    t.accent = t.hoveredAccent = t.pressedAccent = t.focusRing = t.inactiveAccent = c.highlight;
    t.onAccent = c.highlightText;
    t.success = t.warning = t.danger = c.windowText;
    t.disabledText = c.grayText;
    ctx.setTheme(t);
    // Values in the palette's field order: rail, card, tint, ink. The first three match the window
    // background, so here a card shows only by its border.
    return {t, {c.window, c.window, c.window, c.windowText}};
  }
  ctx.setTheme(t);
  return {t, {ui::colour("#f1f5f9"), ui::colour("#ffffff"), ui::colour("#ecfdf5"), ui::colour("#047857")}};
}

const ui::Icon& cropGlyph() {
  // Parsed on the first call only; the static lives until the program ends, so callers may keep
  // the reference.
  static const ui::Icon glyph = [] {
    auto parsed = ui::parseSvgIcon(cropGlyphSvg);
    if (!parsed) std::abort();  // a constant of the program: tested
    return *std::move(parsed);
  }();
  return glyph;
}

void toolBrand(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette, const std::string& subtitle) {
  ctx.row({.gap = 9, .align = ui::Align::center}, [&] {
    // The margin centres the icon in its tile: 9 + 18 + 9 = 36.
    ctx.box({.width = 36, .height = 36, .background = palette.tint, .radius = 8},
            [&] { ctx.icon(cropGlyph(), {.width = 18, .height = 18, .margin = ui::Insets(9), .color = palette.ink}); });
    ctx.column({.gap = 3}, [&] {
      ctx.text("Scrollcap", {.fontSize = 16, .bold = true});
      ctx.text(subtitle, {.color = theme.mutedText, .fontSize = 11});
    });
  });
}

void settingCard(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette, const std::string& title,
                 const std::string& description, const std::function<void()>& content) {
  ctx.column({.padding = ui::Insets(14),
              .gap = 8,
              .background = palette.card,
              .borderColor = theme.border,
              .borderWidth = 1,
              .radius = 12,
              .accessibleName = title,
              .role = ui::Role::group},
             [&] {
               ctx.column({.gap = 3}, [&] {
                 ctx.text(title, {.fontSize = 15, .bold = true});
                 // Skipped when empty, so that no blank line and gap are left under the title.
                 if (!description.empty())
                   ctx.text(description, {.color = theme.mutedText, .fontSize = 12, .wrap = true});
               });
               // Calling an empty std::function would throw; a card without content is just its
               // heading.
               if (content) content();
             });
}

}  // namespace scrollcap::app
