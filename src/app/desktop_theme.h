#pragma once
// The program's look, shared by the panel and the settings window.
#include <functional>
#include <string>
#include <utility>

#include "ui/svg.h"
#include "ui/window.h"

namespace scrollcap::app {

// Colours the toolkit theme has no slot for.
struct desktopPalette {
  ui::Color rail;  // the settings tab bar and its unselected tabs
  ui::Color card;  // cards and the selected tab
  ui::Color tint;  // the brand icon tile
  ui::Color ink;   // the brand icon and the selected tab's text
};

inline constexpr const char* brandSubtitle = "Tavrin · 本机工具";

// Installs the program's theme for this window and returns it with the palette.
std::pair<ui::Theme, desktopPalette> desktopTheme(ui::Context& ctx);
// The brand icon: four corner brackets and a plus, drawn in the current colour.
const ui::Icon& cropGlyph();
// The brand block: icon tile, "Scrollcap" and a subtitle.
void toolBrand(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette, const std::string& subtitle);
// One card of the settings window: title, optional description, then `content`.
void settingCard(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette, const std::string& title,
                 const std::string& description, const std::function<void()>& content);

}  // namespace scrollcap::app
