#!/usr/bin/env bash
# journey: long screenshots of Notepad ended by Enter and by a click leave its text and caret as they were
# The key or click that ends a long screenshot belongs to the program: it must not type a
# line break into the captured document (or send a chat message), nor move the caret or
# follow a link where the pointer is.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
notes="$E2E_WORK/notes.txt"
for i in $(seq 1 400); do printf 'line %04d of the notes\r\n' "$i"; done >"$notes"

# probe: "<characters> <text hash> <caret start> <caret end> <first line shown> <frame
# left top right bottom>" of Notepad.
probe() {
  rm -f "$E2E_WORK/probe.txt"
  "$WINE64" "$E2E_FIXTURES/edit_probe.exe" notes.txt "$(winpath "$E2E_WORK/probe.txt")" </dev/null >/dev/null 2>&1 &&
    cat "$E2E_WORK/probe.txt"
}
# text_and_caret: the probe without the first line shown.
text_and_caret() { probe | cut -d' ' -f1-4; }
first_line() { probe | cut -d' ' -f5; }
scrolled_past() { [ "$(first_line)" -gt "$1" ] 2>/dev/null; }
notepad_window() { xdotool search --onlyvisible --name 'notes\.txt' 2>/dev/null | head -n1; }
notepad_open() { [ -n "$(notepad_window)" ]; }
notepad_at() { [ "$(window_geometry "$(notepad_window)" | cut -d' ' -f1-2)" = "150 90" ]; }
shot_count() { ls "$shots"/scrollcap-*.png 2>/dev/null | wc -l; }
shots_at_least() { [ "$(shot_count)" -ge "$1" ]; }
# What the panel's texts say, for a failure's message.
panel_says() {
  open_panel >/dev/null 2>&1 && ui_read "$PANEL" &&
    jq -r '[.elements[] | select(.role == "text") | .name] | join(" | ")' "$E2E_UI/$PANEL.json"
}

reset_config
write_config directory="$(json_dir "$shots")" scroll=0
"$WINE64" notepad "$(winpath "$notes")" >>"$E2E_WORK/fixtures.log" 2>&1 </dev/null &
E2E_FIXTURE_PIDS+=($!)
wait_for 60 notepad_open || fail "Notepad did not open"
# Away from the tray, with room to scroll.
wait_for 20 eval 'xdotool windowmove "$(notepad_window)" 150 90 windowsize "$(notepad_window)" 560 480; notepad_at' ||
  fail "Notepad could not be placed"
wait_for 20 probe >/dev/null || fail "Notepad's text cannot be read"
before=$(text_and_caret)
[ "$(first_line)" = 0 ] || fail "Notepad does not show its first line"
# Where the overlay frames it: the window's frame, which reaches above what the screen shows
# of it without a window manager.
read -r frame_left frame_top < <(probe | cut -d' ' -f6-7)
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# run_until_scrolled FROM: a long screenshot of Notepad, picked by a click, until it has
# scrolled the text past line FROM (the stop keys are then the program's).
run_until_scrolled() {
  open_tray_menu || fail "a right-click did not open the tray menu"
  click_menu_item "长截图 / 停止长截图" || fail "the tray menu has no 长截图"
  wait_for 30 overlay_ready || fail "the menu entry did not open the overlay"
  point_in "$(notepad_window)" 280 240
  wait_for 20 pixel_is "$frame_left" "$frame_top" "$ACCENT" || fail "Notepad was not highlighted"
  click_in "$(notepad_window)" 280 240
  wait_for 20 overlay_gone || fail "the overlay stayed"
  wait_for 30 scrolled_past "$1" || fail "the long screenshot did not scroll Notepad"
}

# --- ended by Enter ---
run_until_scrolled 0
xdotool key Return
wait_for 60 shots_at_least 1 || fail "Enter did not end the long screenshot: $(panel_says)"
after=$(text_and_caret)
[ "$after" = "$before" ] || fail "Enter reached Notepad: its text and caret were '$before', now '$after'"
pass "a long screenshot ended by Enter leaves Notepad's text and caret as they were"

# --- ended by a click in the middle of the text ---
run_until_scrolled "$(first_line)"
click_in "$(notepad_window)" 200 240
wait_for 60 shots_at_least 2 || fail "a click did not end the long screenshot: $(panel_says)"
after=$(text_and_caret)
[ "$after" = "$before" ] || fail "the click reached Notepad: its text and caret were '$before', now '$after'"
# The program gives the keys back: Enter types into Notepad again.
xdotool key --window "$(notepad_window)" Return
text_changed() { [ "$(text_and_caret)" != "$before" ]; }
wait_for 20 text_changed || fail "after the run, Enter no longer reaches Notepad"
pass "a long screenshot ended by a click leaves Notepad's caret where it was, and the keys are given back"
