#!/usr/bin/env bash
# journey: two monitors, one left of the primary: a region on the left monitor is saved as shown, the hint and the countdown on that monitor
# On a display of two monitors where the second sits left of the primary (negative
# Windows coordinates): the hint bubble is drawn on the monitor under the pointer, a
# region dragged on the left monitor is saved exactly as it is on screen, and a recording
# picked there counts down on that monitor. Runs on its own display and Wine prefix.
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${SCROLLCAP_DISPLAY:-}" != two-monitors ]; then
  SCROLLCAP_DISPLAY=two-monitors SCROLLCAP_WINE_SESSION="" WINEPREFIX="$root/build/wineprefix-two-monitors" \
    exec "$root/scripts/wine-session" "$0" "$@"
fi
. "$(dirname "$0")/lib.bash"

# X screen: the left monitor is x 0-1023 (Windows -1024..-1), the primary x 1024-2047.
[ "$(xrandr | grep -c ' connected')" = 2 ] || fail "the display does not have two monitors"
shots="$E2E_WORK/shots"
reset_config
write_config selection=1 directory="$(json_dir "$shots")"
start_fixture pattern_window --title "左边的窗口" --rect -900 100 400 300
wait_for 60 window_shown "左边的窗口" || fail "the pattern window did not appear on the left monitor"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# The pointer rests on the left monitor when the overlay opens.
xdotool mousemove 300 600
[ "$(second_start --capture)" = 0 ] || fail "the second start did not end cleanly"
wait_for 30 overlay_shown || fail "--capture did not open the overlay"
wait_for 20 overlay_ready 512 24 || fail "the hint bubble is not on the left monitor under the pointer"
pixel_is 1536 24 "$HINT_BUBBLE" && fail "the hint bubble is also on the primary monitor"
drag 150 150 450 350 || fail "the overlay did not follow the drag on the left monitor"
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "no screenshot was written"
wait_for 20 overlay_gone || fail "the overlay stayed"
screen_area "$E2E_WORK/expected.png" 300x200+150+150
same_image "$(newest_file "$shots" 'screenshot-*.png')" "$E2E_WORK/expected.png" ||
  fail "the picture differs from the left monitor's area"
pass "the hint is on the pointer's monitor and a region on the left monitor is saved as shown"

open_tray_menu || fail "a right-click did not open the tray menu"
click_menu_item "录屏 (Ctrl+Alt+R)" || fail "the tray menu has no 录屏"
wait_for 30 overlay_ready 1536 24 || fail "the menu's 录屏 did not open the overlay"
drag 150 150 450 350 || fail "the overlay did not follow the recording drag"
# The card sits in the middle of the left monitor (440 x 222 at 96 DPI); the primary
# monitor only dims.
wait_for 20 pixel_is 300 470 "$COUNTDOWN_CARD" || fail "the countdown card is not on the monitor of the pick"
pixel_is 1536 384 "$COUNTDOWN_DIM" || fail "the primary monitor shows more than the countdown dim"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not cancel the countdown"
has_file "$shots" '*.mp4' && fail "a cancelled recording wrote a file"
pass "a recording picked on the left monitor counts down there"
