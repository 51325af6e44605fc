#!/usr/bin/env bash
# journey: start as a tray program; unknown arguments and --settings handed over; 退出 quits
# Start-up as a tray program, single instance with hand-over, tray click and menu, quit.
. "$(dirname "$0")/lib.bash"

reset_config
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
pass "the program starts with a tray icon"
window_hidden "Scrollcap · 设置" || fail "the settings window is visible at start"
window_hidden "Scrollcap" || fail "the panel is visible at start"
pass "no window is visible at start"

# Only whole, case-sensitive arguments count.
rc=$(second_start --verbose --capture=1 --Capture capture --settings=1)
[ "$rc" = 0 ] || fail "a second start with unknown arguments exited with $rc"
app_running || fail "the first instance ended"
# Posted messages run in order: once the panel opens from this click, the hand-over of
# the unknown arguments has been handled too.
tray_click 1
wait_for 20 window_shown "Scrollcap" || fail "a tray click did not open the panel"
window_hidden "Scrollcap · 设置" || fail "unknown arguments opened the settings window"
pass "a second start with only unknown arguments changes nothing"
pass "a tray click opens the panel"

rc=$(second_start --settings)
[ "$rc" = 0 ] || fail "a second start with --settings exited with $rc"
wait_for 20 window_shown "Scrollcap · 设置" || fail "--settings did not show the settings window of the first instance"
[ "$(xdotool search --onlyvisible --name '^Wine System Tray$' | wc -l)" = 1 ] || fail "more than one tray"
pass "a second start with --settings shows the running instance's settings window and exits"

# Right-click opens the menu; its last item is 退出.
tray_click 3
wait_for 20 menu_open || fail "a right-click did not open the tray menu"
import -window root "$E2E_WORK/menu.png"
click_menu_item 退出 || fail "the tray menu has no 退出"
wait_for 30 app_exited || fail "quitting from the tray menu did not end the program"
E2E_APP_PID=""
pass "退出 in the tray menu quits"
