#!/usr/bin/env bash
# journey: the screenshot shortcut in window mode: the window under the pointer is highlighted; a click captures it (under Wine: the clean black-window message)
# Window mode by the screenshot shortcut: the overlay highlights the window under the
# pointer and names it in its hint; a click captures that window by itself. Wine cannot
# print another program's window (it returns black), so here the capture must end in the
# program's clean message for a black window, with nothing written.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
reset_config
write_config selection=0 output=0 directory="$(json_dir "$shots")"
start_fixture pattern_window --rect "$PATTERN_X" "$PATTERN_Y" "$PATTERN_WIDTH" "$PATTERN_HEIGHT" --title 图案
wait_for 60 window_shown 图案 || fail "the pattern window did not appear"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# The user works in the pattern window: a click makes it active, so the display hands the
# keys to the session.
pattern=$(visible_window 图案)
click_in "$pattern" $((PATTERN_WIDTH / 2)) $((PATTERN_HEIGHT / 2))
xdotool key ctrl+alt+l
wait_for 30 overlay_ready || fail "Ctrl+Alt+L did not open the overlay"
point_in "$pattern" $((PATTERN_WIDTH / 2 + 20)) $((PATTERN_HEIGHT / 2 + 20))
wait_for 20 pixel_is "$PATTERN_X" "$PATTERN_Y" "$ACCENT" || fail "the window under the pointer was not highlighted"
import -window root "$E2E_ARTEFACTS/window-mode.png"
click_in "$pattern" $((PATTERN_WIDTH / 2 + 20)) $((PATTERN_HEIGHT / 2 + 20))
wait_for 20 overlay_gone || fail "a click did not close the overlay"
tray_click 1
wait_for 20 window_shown Scrollcap || fail "a tray click did not open the panel"
wait_for 30 ui_has Scrollcap '.role == "text" and .name == "截图未完成 · 目标窗口返回了黑屏，请试试拖拽框选"' ||
  fail "the panel does not report the black window: $(ui_query Scrollcap '.role == "text" and (.name | contains("截图"))' | jq -r .name)"
has_file "$shots" '*' && fail "a failed window capture wrote a file"
ui_has Scrollcap '.role == "button" and .name == "定位上次文件" and .disabled' || fail "定位上次文件 is enabled without a file"
app_running || fail "the program ended"
pass "Ctrl+Alt+L in window mode highlights the window under the pointer; its black print ends in a clean message, nothing written"
