// The settings window: three sections of setting cards editing the draft, and a footer
// that saves it.
#include <algorithm>
#include <cstdio>

#include "app/app_state.h"
#include "app/desktop_theme.h"

namespace scrollcap::app {
namespace {

// Builds the settings window on each call: a header with the tabs, one scrolling section of cards
// chosen by the tab in settingsControl, and a fixed footer. The cards' inputs write straight into
// edit_.draft, so nothing they change is in force until the footer's save button calls
// applySettings. Buttons go through actions_, and the footer reports the outcome from the settings
// note. Shortcut fields differ from the other inputs: they switch between a start button and a
// recorder, and their key events are passed on for the recorder to judge.
struct section {
  const char* label;  // tab label and title
  const char* description;
};
// The order is the tab number. A new section also needs the clamp and the branches in settings and
// the loop bound in settingsTabs to be extended.
constexpr section sections[] = {
    {"截图与保存", "普通截图和长截图共用选区方式与输出偏好。"},
    {"快捷键与滚动", "点击快捷键按钮，再按下想使用的组合键。"},
    {"录屏", "设置录屏的画面流畅度。"},
};

// For display only; the draft keeps the plain string. Ctrl+Alt+R becomes Ctrl  +  Alt  +  R. Going
// byte by byte does not harm UTF-8 text, whose multi-byte characters never contain the byte for a
// plus sign.
std::string spacedShortcut(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '+') out += "  +  ";
    else out += c;
  }
  return out;
}

}  // namespace

void appViews::settings(ui::Context& ctx) {
  const auto [theme, palette] = desktopTheme(ctx);
  // showTab stores the number it is given unchecked, so it is limited here before it indexes
  // sections: 7 becomes 2 and -1 becomes 0.
  const std::int64_t tab = std::clamp<std::int64_t>(state_.settingsState().tab(), 0, 2);

  ctx.column({.fill = true, .padding = ui::Insets(10), .background = theme.background}, [&] {
    ctx.column({.minHeight = 0,
                .grow = 1,
                .background = palette.card,
                .borderColor = theme.border,
                .borderWidth = 1,
                .radius = 12,
                .clip = true},
               [&] {
                 ctx.row({.minHeight = 66, .padding = ui::Insets(0, 16), .gap = 15, .align = ui::Align::center}, [&] {
                   toolBrand(ctx, theme, palette, brandSubtitle);
                   ctx.spacer();
                   settingsTabs(ctx, theme, palette);
                 });
                 ctx.divider();
                 // Only this part scrolls. The header and footer are its siblings, so the tabs and
                 // the save button stay in view however long the section is.
                 ctx.scroll({.minHeight = 0, .grow = 1, .background = theme.background}, [&] {
                   ctx.column({.padding = ui::Insets(20, 22), .gap = 12}, [&] {
                     ctx.column({.gap = 4}, [&] {
                       ctx.text(sections[tab].label, {.fontSize = 21, .bold = true});
                       ctx.text(sections[tab].description, {.color = theme.mutedText, .fontSize = 13, .wrap = true});
                     });
                     if (tab == 0) captureSettings(ctx, theme, palette);
                     else if (tab == 1) shortcutSettings(ctx, theme, palette);
                     else videoSettings(ctx, theme, palette);
                   });
                 });
                 ctx.divider();
                 settingsFooter(ctx, theme);
               });
  });
}

void appViews::settingsTabs(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette) {
  ctx.row({.padding = ui::Insets(4),
           .gap = 4,
           .align = ui::Align::center,
           .background = palette.rail,
           .radius = 8,
           .role = ui::Role::tabList},
          [&] {
            for (std::int64_t i = 0; i < 3; ++i) {
              const bool selected = i == state_.settingsState().tab();
              const std::string label = sections[i].label;
              // Each tab gets its own key from its number, which stays the same when the selection
              // changes the button's look and accessible name.
              ctx.key(std::to_string(i));
              ctx.button(label, {.height = 32,
                                 .padding = ui::Insets(0, 11),
                                 .background = selected ? palette.card : palette.rail,
                                 .color = selected ? palette.ink : theme.mutedText,
                                 .borderColor = theme.border,
                                 .borderWidth = selected ? 1.f : 0.f,
                                 .fontSize = 12,
                                 .weight = selected ? 600 : 0,
                                 .accessibleName = selected ? "当前板块：" + label : label,
                                 .role = ui::Role::tab,
                                 .selected = selected,
                                 .onClick = [this, i] { actions_.showSettingsTab(i); }});
            }
          });
}

void appViews::settingsFooter(ui::Context& ctx, const ui::Theme& theme) {
  const appState& s = state_;
  ctx.row({.padding = ui::Insets(12, 16), .gap = 10, .align = ui::Align::center}, [&] {
    std::string text = "更改后点击保存设置";
    ui::Color color = theme.mutedText;
    const settingsNote& note = s.settingsState().note();
    const std::string& warning = s.settingsState().shortcutWarning();
    // The note of the last action comes first, then a standing shortcut warning, then the plain
    // hint. A warning hidden by a note shows again once the note is cleared, as when recording
    // begins or the window is reopened for editing.
    if (!note.text.empty()) {
      text = note.text;
      color = note.saved ? theme.success : theme.danger;
    } else if (!warning.empty()) {
      text = warning;
      color = theme.danger;
    }
    ctx.text(text, {.minWidth = 0, .grow = 1, .color = color, .fontSize = 12, .wrap = true, .maxLines = 2});
    // With no tray icon to start captures from, the footer offers a still capture and a recording
    // itself.
    if (!s.trayState().hasTray()) {
      const bool busy = s.captureState().busy();
      ctx.button("试截一下", {.disabled = busy, .onClick = [this] { actions_.capture(stillCapture); }});
      // Remains enabled during a recording that can be stopped, because the same button both
      // starts and stops it.
      ctx.button(s.videoButtonLabel(),
                 {.disabled = busy && !s.canStopVideo(), .onClick = [this] { actions_.capture(videoCapture); }});
    }
    ctx.button("关闭", {.height = 36, .onClick = [this] { actions_.closeSettings(); }});
    ctx.primaryButton("保存设置",
                      {.height = 36, .padding = ui::Insets(0, 16), .onClick = [this] { actions_.applySettings(); }});
  });
}

void appViews::captureSettings(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette) {
  settingCard(ctx, theme, palette, "默认选区", "按窗口时，移动鼠标高亮目标窗口；需要局部画面时用拖拽框选。", [&] {
    // The control writes the index of the chosen label into the draft, so the order of the labels
    // is part of the stored setting: swapping them would change what a saved value means.
    ctx.segmented(edit_.draft.Selection, {"按窗口", "拖拽框选"}, {.accessibleName = "默认选区"});
  });
  settingCard(ctx, theme, palette, "截图完成后", "仅复制不会留下文件；仅保存不会改动剪贴板。", [&] {
    // This order has to agree with the values of saveOnly, copyOnly and saveAndCopy, since the
    // chosen index is stored as the output and is compared with copyOnly below.
    ctx.segmented(edit_.draft.Output, {outputLabel(saveOnly), outputLabel(copyOnly), outputLabel(saveAndCopy)},
                  {.accessibleName = "截图完成后"});
  });
  settingCard(ctx, theme, palette, "保存目录", "录屏始终保存为 MP4，不受截图「仅复制」设置影响。", [&] {
    ctx.row({.gap = 8, .align = ui::Align::center}, [&] {
      // The text goes into the draft as typed. Trimming and the check for an absolute path wait
      // until apply, so a half-typed path is no error here.
      ctx.textInput(edit_.draft.Directory, {.minWidth = 0, .grow = 1, .accessibleName = "保存目录"});
      ctx.button("选择文件夹", {.onClick = [this] { actions_.pickFolder(); }});
      ctx.button("用下载目录", {.onClick = [this] { actions_.useDownloadsFolder(); }});
    });
    // Reads the draft, so the hint follows the choice above before anything is saved. The
    // directory still matters in this mode: apply rejects an empty or relative one whatever the
    // output, and saving a pinned picture uses it.
    if (edit_.draft.Output == copyOnly) {
      ctx.text("当前默认仅复制，只有选择保存时才会使用此目录。",
               {.color = theme.mutedText, .fontSize = 12, .wrap = true});
    }
  });
  settingCard(ctx, theme, palette, "截图后先标注", "开启后，截图先停在选区上，可以画框、箭头、文字、序号或打码，再保存或复制。选区时按 E 可只对这一张开启或关闭。",
              [&] {
                // The control works on an index, so the flag is turned into 0 or 1 for it and
                // turned back only when a choice is reported.
                std::int64_t on = edit_.draft.Annotate ? 1 : 0;
                if (ctx.segmented(on, {"关闭", "开启"}, {.accessibleName = "截图后先标注"}))
                  edit_.draft.Annotate = on == 1;
              });
  settingCard(ctx, theme, palette, "显示放大镜", "选区时在指针旁放大显示像素，并显示坐标、选区大小和颜色值；按 C 复制颜色值。",
              [&] {
                // The same round trip through an index as for the annotate switch: 0 is off and 1
                // is on, matching the order of the labels.
                std::int64_t on = edit_.draft.Magnifier ? 1 : 0;
                if (ctx.segmented(on, {"关闭", "开启"}, {.accessibleName = "显示放大镜"}))
                  edit_.draft.Magnifier = on == 1;
              });
  ctx.text("选区时按 Tab 临时切换窗口或区域，按 1 / 2 / 3 临时切换输出。",
           {.color = theme.mutedText, .fontSize = 12, .wrap = true});
}

void appViews::shortcutSettings(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette) {
  settingCard(ctx, theme, palette, "全局快捷键", "看板关闭时也能用。按 Esc 取消本次录制。", [&] {
    ctx.row({.gap = 12}, [&] {
      ctx.key("screenshot-shortcut");
      // The draft's key is shown, not the one in force: a newly recorded combination appears here
      // at once but starts its action only after saving. The last argument must name the same
      // setting as the value, as it tells the recorder which draft key to write.
      shortcutControl(ctx, "普通截图", edit_.draft.ScreenshotKey, recordScreenshotShortcut);
      ctx.key("scrollcap-shortcut");
      shortcutControl(ctx, "开始 / 停止长截图", edit_.draft.ScrollcapKey, recordScrollcapShortcut);
      ctx.key("video-shortcut");
      shortcutControl(ctx, "开始 / 停止录屏", edit_.draft.VideoKey, recordVideoShortcut);
      ctx.key("pin-shortcut");
      shortcutControl(ctx, "贴图", edit_.draft.PinKey, recordPinShortcut);
    });
  });
  settingCard(ctx, theme, palette, "长截图滚动", "文档一般向下，聊天记录可以向上。多个滚动区的应用推荐手动模式。", [&] {
    // As with the other choices, the position is what gets stored, so a new direction belongs at
    // the end of the list.
    ctx.segmented(edit_.draft.Scroll, {"自动向下", "自动向上", "手动向下", "手动向上", "识别方向"},
                  {.accessibleName = "长截图滚动"});
  });
}

void appViews::videoSettings(ui::Context& ctx, const ui::Theme& theme, const desktopPalette& palette) {
  settingCard(ctx, theme, palette, "目标帧率",
              "帧率越高，画面通常越流畅，但占用更多资源，文件也更大。全屏录制跟不上时，可调低帧率。", [&] {
                // Built from recordingRates in its own order, so that an index into the labels is
                // also an index into the rates.
                std::vector<std::string> labels;
                for (std::int64_t rate : recordingRates) {
                  // Room enough for any int: at most 11 characters for the number, 4 for the
                  // suffix and 1 for the terminator, 16 in all.
                  char label[32];
                  std::snprintf(label, sizeof label, "%d FPS", static_cast<int>(rate));
                  labels.emplace_back(label);
                }
                const auto at = std::find(recordingRates.begin(), recordingRates.end(), edit_.draft.VideoFPS);
                // A stored rate that is not in the list, as a settings file might hold, shows as
                // the first option. The draft keeps its own value until a choice is reported, so
                // opening this tab alone does not change it.
                std::int64_t index = at == recordingRates.end() ? 0 : at - recordingRates.begin();
                if (ctx.segmented(index, labels, {.accessibleName = "录屏帧率"}))
                  edit_.draft.VideoFPS = recordingRates[index];
              });
  // An information card without a control, hence the empty content.
  settingCard(ctx, theme, palette, "开始录制",
              "选定范围后倒数 3 秒，遮罩消失后才会录制。使用快捷键或托盘停止，录像保存为无声 MP4。", {});
}

void appViews::shortcutControl(ui::Context& ctx, const std::string& label, const std::string& value,
                               std::int64_t which) {
  ctx.field(label, {.minWidth = 0, .grow = 1}, [&] {
    // At most one field matches, since recording() holds a single target; with 0 for none, all
    // four show their start button.
    if (state_.settingsState().recording() == which) {
      ctx.key("recording");
      // A click on the waiting button, like a loss of focus, cancels the recording, so the global
      // shortcuts do not stay released when the user turns elsewhere.
      ctx.button("按下组合键 · Esc 取消",
                 {.height = 42,
                  .onClick = [this] { actions_.cancelShortcutRecording(); },
                  .onInput =
                      [this](const ui::Event& e) {
                        // Only keyDown counts as a press; the recorder ignores other events. The
                        // result is handed back as whether the event was consumed: a plain Tab
                        // gives false, so it still moves the focus.
                        return actions_.recordShortcut({.keyPress = e.kind == ui::EventKind::keyDown,
                                                        .key = e.key,
                                                        .modifiers = e.modifiers,
                                                        .repeat = e.repeat});
                      },
                  .onFocusLost = [this] { actions_.cancelShortcutRecording(); },
                  .focus = &edit_.shortcutFocus,
                  .autoFocus = true});
    } else {
      ctx.key("start");
      // An unset shortcut shows a prompt in place of an empty button.
      ctx.button(value.empty() ? "点击设置" : spacedShortcut(value),
                 {.height = 42, .accessibleName = label + "：" + value + "，点击修改", .onClick = [this, which] {
                    // The target is captured by value, since the click comes after this function
                    // has returned.
                    actions_.beginShortcutRecording(which);
                  }});
    }
  });
}

}  // namespace scrollcap::app
