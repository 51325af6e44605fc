#!/usr/bin/env bash
# journey: single instance: "--capture", "--settings --capture" (first match wins), and a second start while the overlay is open
# Second starts hand their arguments to the running program and end; while the overlay is
# open a hand-over changes nothing.
. "$(dirname "$0")/lib.bash"

S="Scrollcap · 设置"
shots="$E2E_WORK/shots"
reset_config
write_config directory="$(json_dir "$shots")"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

[ "$(second_start --capture)" = 0 ] || fail "a second start with --capture did not end cleanly"
wait_for 30 overlay_ready || fail "--capture did not open the overlay of the running program"
[ "$(second_start --settings)" = 0 ] || fail "a second start during the overlay did not end cleanly"
overlay_shown || fail "the overlay closed on a second start"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the overlay"
# Posted messages run in order: once the panel opens from this click, the hand-over made
# during the overlay has been handled.
tray_click 1
wait_for 20 window_shown Scrollcap || fail "a tray click did not open the panel"
window_hidden "$S" || fail "a second start during the overlay opened the settings window"
has_file "$shots" '*.png' && fail "the cancelled overlay wrote a file"

[ "$(second_start --settings --capture)" = 0 ] || fail "a second start with --settings --capture did not end cleanly"
wait_for 30 window_shown "$S" || fail "--settings --capture did not open the settings window"
wait_for 20 ui_has "$S" '.name == "截图完成后"' || fail "the settings window shows nothing"
tray_click 1
wait_for 20 window_shown Scrollcap || fail "the tray click after the hand-over did not open the panel"
overlay_shown && fail "--settings --capture also started a screenshot"
app_running || fail "the program ended"
pass "second starts hand over --capture and --settings --capture, and change nothing during the overlay"
