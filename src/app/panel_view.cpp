// The panel: the three capture actions, the settings summary and the status line.
#include "app/app_state.h"
#include "app/desktop_theme.h"

namespace scrollcap::app {

void appViews::panel(ui::Context& ctx) {
  const appState& s = state_;
  const auto [theme, palette] = desktopTheme(ctx);
  if (ctx.keyPressed(ui::keys::escape)) actions_.hidePanel();
  const bool scrollcapRunning = s.busy && s.activeMode == longCapture && !s.selecting;

  ctx.column({.fill = true, .padding = ui::Insets(18), .gap = 11, .background = theme.background}, [&] {
    ctx.row({.gap = 10, .align = ui::Align::center}, [&] {
      toolBrand(ctx, theme, palette, brandSubtitle);
      ctx.spacer();
      ctx.button("设置", {.onClick = [this] { actions_.showSettings(); }});
    });
    ctx.divider();
    ctx.row({.gap = 8}, [&] {
      ctx.primaryButton(
          "截图", {.height = 42, .grow = 1, .disabled = s.busy, .onClick = [this] { actions_.capture(stillCapture); }});
      ctx.button(scrollcapRunning ? "结束长截图" : "长截图",
                 {.height = 42, .grow = 1, .disabled = s.busy && !scrollcapRunning, .onClick = [this] {
                    actions_.capture(longCapture);
                  }});
      ctx.button(s.videoButtonLabel(), {.height = 42,
                                        .grow = 1,
                                        .tooltip = "开始 / 停止录屏 · " + s.config.VideoKey,
                                        .disabled = s.busy && !s.canStopVideo(),
                                        .onClick = [this] { actions_.capture(videoCapture); }});
    });
    ctx.text(s.captureSummary(), {.color = theme.mutedText, .fontSize = 12});
    if (!s.hotkeyStatus.empty()) ctx.text(s.hotkeyStatus, {.color = theme.warning, .fontSize = 12, .wrap = true});
    ctx.spacer();
    ctx.text(s.status, {.fontSize = 13, .wrap = true, .maxLines = 2});
    ctx.row({.gap = 8}, [&] {
      ctx.button("保存目录", {.onClick = [this] { actions_.openFolder(); }});
      ctx.button("定位上次文件",
                 {.disabled = s.lastFile.empty(), .onClick = [this, file = s.lastFile] { actions_.revealFile(file); }});
      ctx.spacer();
      ctx.button("退出", {.onClick = [this] { actions_.quit(); }});
    });
  });
}

}  // namespace scrollcap::app
