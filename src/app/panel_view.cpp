// The panel: the three capture actions, the settings summary, the status line and pinning
// the clipboard's picture.
#include "app/app_state.h"
#include "app/desktop_theme.h"

namespace scrollcap::app {

// Builds the panel from the current appState on each call and keeps nothing between calls. Clicks
// and the Escape key go to actions_, so a change they cause appears when the panel is next built.
// The busy state decides which capture buttons respond, while the status, the shortcut warning and
// the last file come from the tray, settings and capture state.
void appViews::panel(ui::Context& ctx) {
  const appState& s = state_;
  const auto [theme, palette] = desktopTheme(ctx);
  if (ctx.keyPressed(ui::keys::escape)) actions_.hidePanel();
  const bool busy = s.captureState().busy();
  // Kept apart from busy so that the long-capture button can act as the stop button. When both are
  // true, busy && !scrollcapRunning is false and that button works, while the still-capture button
  // is disabled.
  const bool scrollcapRunning = s.captureState().running(longCapture);
  const std::string& lastFile = s.captureState().lastFile();

  ctx.column({.fill = true, .padding = ui::Insets(18), .gap = 11, .background = theme.background}, [&] {
    ctx.row({.gap = 10, .align = ui::Align::center}, [&] {
      toolBrand(ctx, theme, palette, brandSubtitle);
      ctx.spacer();
      ctx.button("设置", {.onClick = [this] { actions_.showSettings(); }});
    });
    ctx.divider();
    ctx.row({.gap = 8}, [&] {
      ctx.primaryButton(
          "截图", {.height = 42, .grow = 1, .disabled = busy, .onClick = [this] { actions_.capture(stillCapture); }});
      ctx.button(scrollcapRunning ? "结束长截图" : "长截图",
                 {.height = 42, .grow = 1, .disabled = busy && !scrollcapRunning, .onClick = [this] {
                    actions_.capture(longCapture);
                  }});
      ctx.button(s.videoButtonLabel(), {.height = 42,
                                        .grow = 1,
                                        .tooltip = "开始 / 停止录屏 · " + s.settingsState().config().VideoKey,
                                        .disabled = busy && !s.canStopVideo(),
                                        .onClick = [this] { actions_.capture(videoCapture); }});
    });
    ctx.text(s.captureSummary(), {.color = theme.mutedText, .fontSize = 12});
    if (const std::string& warning = s.settingsState().shortcutWarning(); !warning.empty())
      ctx.text(warning, {.color = theme.warning, .fontSize = 12, .wrap = true});
    ctx.spacer();
    ctx.text(s.trayState().status(), {.fontSize = 13, .wrap = true, .maxLines = 2});
    ctx.row({.gap = 8}, [&] {
      ctx.button("保存目录", {.onClick = [this] { actions_.openFolder(); }});
      // The handler runs on a later click, after this function has returned, so it holds its own
      // copy of the path instead of the local reference.
      ctx.button("定位上次文件",
                 {.disabled = lastFile.empty(), .onClick = [this, file = lastFile] { actions_.revealFile(file); }});
      // The pin shortcut may be unset; the tooltip then leaves out the separator and the key.
      const std::string& pinKey = s.settingsState().config().PinKey;
      ctx.button("贴图", {.tooltip = pinKey.empty() ? "贴出剪贴板中的图片" : "贴出剪贴板中的图片 · " + pinKey,
                          .onClick = [this] { actions_.pinClipboard(); }});
      ctx.spacer();
      ctx.button("退出", {.onClick = [this] { actions_.quit(); }});
    });
  });
}

}  // namespace scrollcap::app
