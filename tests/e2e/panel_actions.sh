#!/usr/bin/env bash
# journey: the panel's actions: 保存目录 creates and opens the folder, 截图 saves, 定位上次文件 shows the file, 设置, and 长截图 / 录屏 cancelled by Esc
# Everything the panel offers, clicked as a user does, each checked by what it leaves on
# the screen or the disk.
. "$(dirname "$0")/lib.bash"

S="Scrollcap · 设置"
# A folder that does not exist yet, two levels deep.
shots="$E2E_WORK/pictures/shots"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$shots")"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# Closes the folder window as its user would, with Alt+F4.
close_folder() {
  xdotool key --window "$(visible_window shots)" alt+F4 2>/dev/null
  wait_for 20 window_hidden shots || fail "the folder window stayed after Alt+F4"
}

open_panel
ui_has "$PANEL" '.role == "button" and .name == "定位上次文件" and .disabled' || fail "定位上次文件 is enabled before any file"
ui_click "$PANEL" '.role == "button" and .name == "保存目录"' || fail "the panel has no 保存目录 button"
wait_for 30 window_shown shots || fail "保存目录 did not open the folder"
[ -d "$shots" ] || fail "保存目录 did not create the missing folder"
close_folder
pass "保存目录 creates the missing folder with its parents and opens it"

open_panel
ui_click "$PANEL" '.role == "button" and .name == "截图"'
wait_for 20 window_hidden "$PANEL" || fail "截图 did not hide the panel"
wait_for 30 overlay_ready || fail "截图 did not open the overlay"
drag 300 300 500 450 || fail "the overlay did not follow the drag"
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "no screenshot was written"
shot=$(newest_file "$shots" 'screenshot-*.png')
screen_area "$E2E_WORK/expected.png" 200x150+300+300
same_image "$shot" "$E2E_WORK/expected.png" || fail "the picture differs from the screen"
pass "截图 in the panel opens the overlay and a drag saves the area"

open_panel
wait_for 20 status_is "已保存文件 · $(basename "$shot")" || fail "the panel does not report the saved file"
wait_for 20 ui_has "$PANEL" '.role == "button" and .name == "定位上次文件" and (.disabled | not)' ||
  fail "定位上次文件 stays disabled after a file was saved"
ui_click "$PANEL" '.role == "button" and .name == "定位上次文件"'
wait_for 30 window_shown shots || fail "定位上次文件 did not show the file's folder"
close_folder
pass "定位上次文件 shows the saved file in its folder"

open_panel
ui_click "$PANEL" '.role == "button" and .name == "设置"'
wait_for 30 window_shown "$S" || fail "设置 did not open the settings window"
wait_for 20 window_hidden "$PANEL" || fail "设置 left the panel open"
wait_for 20 ui_has "$S" '.role == "button" and .name == "关闭"' || fail "the settings window shows no 关闭"
ui_click "$S" '.role == "button" and .name == "关闭"'
wait_for 20 window_hidden "$S" || fail "关闭 did not hide the settings window"
pass "设置 opens the settings window in place of the panel"

open_panel
ui_click "$PANEL" '.role == "button" and .name == "长截图"'
wait_for 30 overlay_ready || fail "长截图 did not open the overlay"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the 长截图 overlay"
open_panel
ui_click "$PANEL" '.role == "button" and .name == "录屏"'
wait_for 30 overlay_ready || fail "录屏 did not open the overlay"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the 录屏 overlay"
open_panel
wait_for 20 status_is "已取消录屏" || fail "the cancelled recording is not reported"
[ "$(ls "$shots" | wc -l)" = 1 ] || fail "a cancelled overlay wrote a file: $(ls "$shots")"
app_running || fail "the program ended"
pass "长截图 and 录屏 in the panel open the overlay; Esc cancels them and writes nothing"
