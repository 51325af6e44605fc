#!/usr/bin/env bash
# journey: 退出 during a screenshot is refused; a quit during a long screenshot saves it and the program stays; 退出 when idle, or with the folder dialog open, ends it
# Quitting never loses a picture: while the overlay is open the quit is refused and the
# screenshot goes on; during a long screenshot the quit stops it, the frames collected are
# saved and the program keeps running; with nothing running the program ends and takes
# its tray icon along.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$shots")" scroll=0
start_document "$E2E_WORK/truth.png"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# --- 退出 while the overlay is open ---
[ "$(second_start --capture)" = 0 ] || fail "a second start with --capture did not end cleanly"
wait_for 30 overlay_ready || fail "--capture did not open the overlay"
# The overlay covers the notification area, as it does on Windows, where the user would
# reach the tray icon's menu from the keyboard. Here the right-click is sent to the
# covered tray window itself, with the pointer on the icon.
point_at_tray_icon
xdotool click --window "$(tray_window)" 3
wait_for 20 menu_open || fail "the tray menu did not open over the overlay"
click_menu_item 退出 || fail "the tray menu has no 退出"
menu_closed() { ! menu_open; }
wait_for 20 menu_closed || fail "the tray menu stayed open after 退出"
overlay_shown || fail "退出 closed the overlay"
# The screenshot goes on: a drag saves the area.
drag 150 120 350 300 || fail "the overlay did not follow the drag after 退出"
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "the screenshot was not saved after the refused quit"
screen_area "$E2E_WORK/expected.png" 200x180+150+120
same_image "$(newest_file "$shots" 'screenshot-*.png')" "$E2E_WORK/expected.png" || fail "the picture differs from the screen"
# The quit was queued before this click: once the panel opens, it has been refused.
tray_click 1
wait_for 20 window_shown Scrollcap || fail "the program did not answer a tray click after the refused quit"
wait_for 20 ui_has Scrollcap '.role == "text" and (.name | startswith("已保存文件 · screenshot-"))' ||
  fail "the panel does not report the screenshot"
app_running || fail "the program ended"
pass "退出 while the overlay is open is refused; the screenshot is saved and the program stays"

# --- a quit request during a long screenshot ---
# Every way to the menu is a click, and a click is itself a stop key of the long
# screenshot; so the quit comes as the system's close request (a graceful taskkill), the
# way a log-off tool or a user's script asks a program to end.
open_tray_menu || fail "a right-click did not open the tray menu"
click_menu_item "长截图 / 停止长截图" || fail "the tray menu has no 长截图"
wait_for 20 window_hidden Scrollcap || fail "the tray menu did not hide the panel"
wait_for 30 overlay_ready || fail "长截图 did not open the overlay"
drag "${DOC_COLUMN[@]}" || fail "the overlay did not follow the region drag"
wait_for 20 overlay_gone || fail "the overlay stayed"
# Two steps of the wheel: two frames are there to save.
wait_for 30 document_scrolled $((2 * FRAME_SCROLL)) || fail "the long screenshot did not scroll the document twice"
"$WINE64" taskkill /im scrollcap.exe >"$E2E_WORK/taskkill.log" 2>&1 </dev/null || fail "taskkill failed"
wait_for 60 has_file "$shots" 'scrollcap-*.png' || fail "the quit did not save the long screenshot"
shot=$(newest_file "$shots" 'scrollcap-*.png')
stopped_column_scrollcap "$shot" "$E2E_WORK/truth.png"
height=$(identify -format '%h' "$shot")
tray_click 1
wait_for 20 window_shown Scrollcap || fail "the program did not answer a tray click after the quit request"
wait_for 20 ui_has Scrollcap '.role == "text" and (.name | startswith("已保存文件 · scrollcap-"))' ||
  fail "the panel does not report the long screenshot"
app_running || fail "the program ended after saving"
pass "a quit request during a long screenshot stops it, saves its $height rows and leaves the program running"

# --- 退出 with nothing running ---
ui_click Scrollcap '.role == "button" and .name == "退出"' || fail "the panel has no 退出 button"
wait_for 30 app_exited || fail "退出 with nothing running did not end the program"
wait_for 20 tray_empty || fail "the tray icon stayed after the program ended"
pass "退出 with nothing running ends the program and removes its tray icon"

# --- 退出 while the folder dialog is open ---
# The dialog runs on a task of its own; the quit closes it and waits for that task, so
# nothing it holds outlives the program.
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
second_start --settings >/dev/null
wait_for 20 window_shown "Scrollcap · 设置" || fail "the settings window did not open"
wait_for 20 ui_click "Scrollcap · 设置" '.role == "button" and .name == "选择文件夹"' || fail "the settings window has no 选择文件夹 button"
wait_for 30 window_shown "选择保存目录" || fail "选择文件夹 did not open the folder dialog"
open_tray_menu || fail "a right-click did not open the tray menu"
click_menu_item 退出 || fail "the tray menu has no 退出"
wait_for 30 app_exited || fail "退出 with the folder dialog open did not end the program"
window_hidden "选择保存目录" || fail "the folder dialog outlived the program"
pass "退出 with the folder dialog open closes it and ends the program"
