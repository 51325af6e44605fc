#!/usr/bin/env bash
# journey: the panel and the settings window: theme colours, choices saved exactly, a new shortcut recorded and used
# The settings window and the panel as a user meets them: open settings with a second
# start, change the output and the frame rate with the mouse, save, and find exactly that
# in the settings file; record a new screenshot shortcut with the keyboard and use it.
. "$(dirname "$0")/lib.bash"

S="Scrollcap · 设置"
shots="$E2E_WORK/shots"
mkdir -p "$shots"
reset_config
write_config directory="$(json_dir "$shots")"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# --- the panel ---
tray_click 1
wait_for 20 window_shown "Scrollcap" || fail "a click on the tray icon did not open the panel"
wait_for 20 ui_has Scrollcap '.role == "button" and .name == "截图"' || fail "the panel shows no screenshot button"
read -r px py pw ph < <(ui_window Scrollcap)
read -r bx by bw bh < <(ui_rect Scrollcap '.role == "button" and .name == "截图"')
wait_for 20 pixel_is $((px + 4)) $((py + 4)) "$BACKGROUND" || fail "the panel's background is not the theme's"
pixel_is $((bx + 5)) $((by + bh / 2)) "$ACCENT" || fail "the screenshot button is not in the accent colour"
ui_snapshot Scrollcap panel
ui_has Scrollcap '.name == "按窗口  ·  仅保存  ·  Ctrl+Alt+L"' || fail "the panel's summary is wrong"
ui_has Scrollcap '.role == "button" and .name == "定位上次文件" and .disabled' || fail "定位上次文件 is enabled before any file"
pass "the panel opens from the tray in the theme's colours with its summary"
xdotool key --window "$(visible_window Scrollcap)" Escape 2>/dev/null
wait_for 20 window_hidden Scrollcap || fail "Esc did not hide the panel"
pass "Esc hides the panel"

# --- the settings window, opened by a second start ---
[ "$(second_start --settings)" = 0 ] || fail "the second start did not end cleanly"
wait_for 30 window_shown "$S" || fail "--settings did not show the settings window"
wait_for 20 ui_has "$S" '.choice != null and .name == "截图完成后"' || fail "the settings window shows no output choice"
window_hidden Scrollcap || fail "the panel stayed open beside the settings window"
read -r sx sy sw sh < <(ui_window "$S")
wait_for 20 pixel_is $((sx + 4)) $((sy + 4)) "$BACKGROUND" || fail "the settings background is not the theme's"
# The card's 1-pixel border runs 10 pixels inside the window.
pixel_is $((sx + 10)) $((sy + sh / 2)) "$BORDER" || fail "the card has no border in the theme's border colour"
read -r vx vy vw vh < <(ui_rect "$S" '.role == "button" and .name == "保存设置"')
pixel_is $((vx + 5)) $((vy + vh / 2)) "$ACCENT" || fail "保存设置 is not in the accent colour"
ui_snapshot "$S" settings-capture
pass "--settings opens the settings window in the theme's colours"

ui_pick "$S" "截图完成后" 2
wait_for 20 ui_has "$S" '.choice == 2 and .name == "截图完成后"' || fail "保存并复制 was not selected"
ui_click "$S" '.role == "tab" and .name == "录屏"'
wait_for 20 ui_has "$S" '.choice == 1 and .name == "录屏帧率"' || fail "the recording section did not open"
ui_snapshot "$S" settings-video
ui_pick "$S" "录屏帧率" 3
wait_for 20 ui_has "$S" '.choice == 3 and .name == "录屏帧率"' || fail "60 FPS was not selected"
ui_click "$S" '.role == "button" and .name == "保存设置"'
expected=$(printf '{\n  "selection": 0,\n  "output": 2,\n  "directory": %s,\n  "screenshotKey": "Ctrl+Alt+L",\n  "scrollcapKey": "Ctrl+Alt+S",\n  "videoKey": "Ctrl+Alt+R",\n  "videoFPS": 60,\n  "scroll": 0,\n  "Annotate": false,\n  "Magnifier": false,\n  "PinKey": "Ctrl+Alt+P"\n}' "$(json_dir "$shots")")
saved() { [ "$(cat "$CONFIG_DIR/settings.json")" = "$expected" ]; }
wait_for 20 saved || fail "settings.json does not hold the saved choices: $(cat "$CONFIG_DIR/settings.json")"
wait_for 20 ui_has "$S" '.role == "text" and .name == "设置已保存"' || fail "the footer does not say 设置已保存"
pass "保存并复制 and 60 FPS chosen with the mouse are saved exactly"

# --- a new screenshot shortcut, recorded with the keyboard ---
ui_click "$S" '.role == "tab" and .name == "快捷键与滚动"'
wait_for 20 ui_has "$S" '.role == "button" and .name == "普通截图：Ctrl+Alt+L，点击修改"' || fail "the shortcut section did not open"
ui_snapshot "$S" settings-shortcuts
ui_click "$S" '.role == "button" and .name == "普通截图：Ctrl+Alt+L，点击修改"'
wait_for 20 ui_has "$S" '.name == "按下组合键 · Esc 取消" and .focused' || fail "the recorder did not take the focus"
xdotool key --window "$(visible_window "$S")" ctrl+alt+k 2>/dev/null
wait_for 20 ui_has "$S" '.role == "button" and .name == "普通截图：Ctrl+Alt+K，点击修改"' || fail "Ctrl+Alt+K was not recorded"
ui_click "$S" '.role == "button" and .name == "保存设置"'
wait_for 20 grep -q '"screenshotKey": "Ctrl+Alt+K"' "$CONFIG_DIR/settings.json" || fail "the new shortcut was not saved"
pass "Ctrl+Alt+K recorded in the shortcut control and saved"

# The new shortcut takes a screenshot, saved and copied as chosen above.
ui_click "$S" '.role == "text" and .name == "设置已保存"'
xdotool key ctrl+alt+k
wait_for 30 overlay_ready || fail "Ctrl+Alt+K did not open the overlay"
overlay_key Tab  # from picking windows to dragging a region
drag 700 500 900 640 || fail "the overlay did not follow the drag"
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "the new shortcut's screenshot was not saved"
pass "the new shortcut takes a screenshot"
