#!/usr/bin/env bash
# journey: a recording attempt counts down and fails at the MP4 writer under Wine, leaving nothing; Esc in the countdown cancels
# Recording attempts: by the video shortcut, the overlay, the countdown, then under Wine
# the writer's own failure (no MP4 sink there: creating the file is refused) that leaves
# nothing in the save directory; any earlier failure (COM on the capture's thread, Media
# Foundation missing) would read differently. From the tray menu, Esc during the
# countdown cancels. The program stays ready.
. "$(dirname "$0")/lib.bash"

videos="$E2E_WORK/videos"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$videos")"
start_fixture pattern_window --rect 100 100 300 200 --title 工作窗口
wait_for 60 window_shown "工作窗口" || fail "the fixture window did not appear"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
# The user works in a window; the keys reach the session through it.
click_in "$(visible_window 工作窗口)" 100 50
xdotool key ctrl+alt+r
wait_for 30 overlay_ready || fail "Ctrl+Alt+R did not open the overlay"
drag 300 200 620 440 || fail "the overlay did not follow the drag"
# The countdown card in the middle of the screen, in its own colour.
wait_for 10 pixel_is 640 300 "$COUNTDOWN_CARD" || fail "no countdown card"
wait_for 20 overlay_gone || fail "the countdown did not end"
# The recording went as far as Wine lets it: past COM and Media Foundation to the file.
open_panel
wait_for 30 status_is "无法完成录屏 · 创建 MP4 文件失败（0x80070057）" ||
  fail "the recording did not fail at the MP4 writer: $(ui_read "$PANEL"; jq -r '[.elements[] | select(.role == "text") | .name] | join(" | ")' "$E2E_UI/$PANEL.json")"
xdotool key --window "$(visible_window "$PANEL")" Escape 2>/dev/null
wait_for 20 window_hidden "$PANEL" || fail "Esc did not hide the panel"
# A capture trigger opens an overlay only once the recording run has ended: the next
# --capture proves it, and then nothing of the recording may be left.
rc=$(second_start --capture)
wait_for 30 overlay_ready || fail "--capture after the recording did not open the overlay"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the overlay"
[ -d "$videos" ] || fail "the save directory was not made"
[ -z "$(ls -A "$videos")" ] || fail "something was left behind: $(ls -A "$videos")"
tray_has_icon || fail "the tray icon did not return to normal"
app_running || fail "the program ended"
pass "a recording attempt counts down, fails at the MP4 writer under Wine, leaves nothing behind, and the program captures again"

# From the tray menu, Esc during the countdown cancels: nothing is written.
open_tray_menu || fail "a right-click did not open the tray menu"
click_menu_item "录屏 (Ctrl+Alt+R)" || fail "the tray menu has no 录屏"
wait_for 30 overlay_ready || fail "the menu entry did not open the overlay"
drag 300 200 620 440 || fail "the overlay did not follow the drag"
wait_for 10 pixel_is 640 300 "$COUNTDOWN_CARD" || fail "no countdown card"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not end the countdown"
rc=$(second_start --capture)
wait_for 30 overlay_ready || fail "--capture after the cancel did not open the overlay"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the overlay"
[ -z "$(ls -A "$videos")" ] || fail "a cancelled recording left $(ls -A "$videos")"
pass "Esc during the countdown of a recording from the tray menu cancels it"
