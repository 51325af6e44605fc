#!/usr/bin/env bash
# A recording attempt from the tray menu: the overlay, the countdown, then under Wine the
# writer's clean failure (no MP4 sink there) that leaves nothing in the save directory;
# the program stays ready.
. "$(dirname "$0")/lib.bash"

videos="$E2E_WORK/videos"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$videos")"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
open_tray_menu || fail "a right-click did not open the tray menu"
click_menu_item 3  # 录屏 (Ctrl+Alt+R)
wait_for 30 overlay_shown || fail "the menu entry did not open the overlay"
drag 300 200 620 440 || fail "the overlay did not follow the drag"
# The countdown card in the middle of the screen, in its own colour.
wait_for 10 pixel_is 640 300 "#102822" || fail "no countdown card"
wait_for 20 overlay_gone || fail "the countdown did not end"
# A capture trigger opens an overlay only once the recording run has ended: the next
# --capture proves it, and then nothing of the recording may be left.
rc=$(second_start --capture)
wait_for 30 overlay_shown || fail "--capture after the recording did not open the overlay"
xdotool key Escape
wait_for 20 overlay_gone || fail "Esc did not close the overlay"
[ -d "$videos" ] || fail "the save directory was not made"
[ -z "$(ls -A "$videos")" ] || fail "something was left behind: $(ls -A "$videos")"
tray_has_icon || fail "the tray icon did not return to normal"
app_running || fail "the program ended"
pass "a recording attempt counts down, fails cleanly under Wine, leaves nothing behind, and the program captures again"
