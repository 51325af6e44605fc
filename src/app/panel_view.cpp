// The panel: the three capture actions, the settings summary and the status line.
#include "app/app_state.h"
#include "app/desktop_theme.h"

namespace scrollcap::app {

void appState::panelView(ui::Context& ctx) {
  const auto [theme, palette] = desktopTheme(ctx);
  if (ctx.keyPressed(ui::keys::escape)) {
    shell_.dispatch([this] {
      if (panel) panel->hide();
    });
  }
  const bool scrollcapRunning = busy && activeMode == longCapture && !selecting;

  ctx.column({.fill = true, .padding = ui::Insets(18), .gap = 11, .background = theme.background}, [&] {
    ctx.row({.gap = 10, .align = ui::Align::center}, [&] {
      toolBrand(ctx, theme, palette, brandSubtitle);
      ctx.spacer();
      ctx.button("设置", {.onClick = [this] { showSettings(); }});
    });
    ctx.divider();
    ctx.row({.gap = 8}, [&] {
      ctx.primaryButton("截图", {.height = 42, .grow = 1, .disabled = busy, .onClick = [this] { capture(stillCapture); }});
      ctx.button(scrollcapRunning ? "结束长截图" : "长截图",
                 {.height = 42, .grow = 1, .disabled = busy && !scrollcapRunning, .onClick = [this] { capture(longCapture); }});
      ctx.button(videoButtonLabel(), {.height = 42,
                                      .grow = 1,
                                      .tooltip = "开始 / 停止录屏 · " + config.VideoKey,
                                      .disabled = busy && !canStopVideo(),
                                      .onClick = [this] { capture(videoCapture); }});
    });
    ctx.text(captureSummary(), {.color = theme.mutedText, .fontSize = 12});
    if (!hotkeyStatus.empty()) ctx.text(hotkeyStatus, {.color = theme.warning, .fontSize = 12, .wrap = true});
    ctx.spacer();
    ctx.text(status, {.fontSize = 13, .wrap = true, .maxLines = 2});
    ctx.row({.gap = 8}, [&] {
      ctx.button("保存目录", {.onClick = [this] { openFolder(); }});
      ctx.button("定位上次文件", {.disabled = lastFile.empty(), .onClick = [this] { revealFile(lastFile); }});
      ctx.spacer();
      ctx.button("退出", {.onClick = [this] { shell_.quit(); }});
    });
  });
}

}  // namespace scrollcap::app
